#pragma once
// Handing files and folders to the desktop: the default viewer and the file manager.

#include <filesystem>

namespace tobrask {

// Opens a picture in the default viewer and waits for the opener. Never throws: a missing file logs
// "Image file not found: {path}", a failure "Failed to open image: {e}".
void explore_image(const std::filesystem::path& image_path);

// Opens a folder in the file manager, showing its contents. Throws when the opener fails.
void reveal_dir(const std::filesystem::path& dir);

}  // namespace tobrask
