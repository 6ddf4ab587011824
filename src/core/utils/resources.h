#pragma once
// The application's own files: application directory / resource / {img,font}.

#include <filesystem>
#include <string_view>

namespace tobrask {

// The path of a shipped font; its existence is not checked.
std::filesystem::path open_builtin_font(std::string_view name);
// The path of a shipped picture ("logo.jpg", "not-found-image.jpg", ...).
std::filesystem::path builtin_image_path(std::string_view name);
std::filesystem::path not_found_image_path();

}  // namespace tobrask
