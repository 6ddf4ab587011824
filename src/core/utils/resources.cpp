/*
 * Builds paths to shipped pictures and fonts under config().app_dir/resource. Files are neither
 * opened nor checked for existence.
 */
#include "utils/resources.h"

#include "config/config.h"

namespace tobrask {

std::filesystem::path open_builtin_font(std::string_view name) {
    return config().app_dir / "resource" / "font" / name;
}

std::filesystem::path builtin_image_path(std::string_view name) {
    return config().app_dir / "resource" / "img" / name;
}

std::filesystem::path not_found_image_path() { return builtin_image_path("not-found-image.jpg"); }

}  // namespace tobrask
