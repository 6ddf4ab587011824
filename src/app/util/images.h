#pragma once
// Shipped and downloaded pictures opened for display.

#include <filesystem>
#include <string_view>

#include <QImage>

namespace tobrask {

// application directory/resource/img/<name>; a null image when it cannot be read.
QImage open_builtin_image(std::string_view name);
// The placeholder shown where a downloaded picture is missing.
QImage open_not_found_image();
// Any picture file. Throws std::runtime_error when it is missing or unreadable.
QImage open_external_image(const std::filesystem::path& path);

}  // namespace tobrask
