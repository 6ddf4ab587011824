#pragma once
// The user's settings: the only part of the configuration stored on disk.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tobrask {

struct Setting {
    std::filesystem::path workspace;
    int text_font_size = 12;
    int time_login_wait = 15;
    bool allow_download_duplicates = false;
    bool skip_download_files = false;
    bool skip_download_images = false;
    bool skip_download_images_in_comments = true;
    int time_wait_scratch = 3;
    bool allow_automatic_download = true;
    bool enable_automatic_refresh_latest = false;
    int threshold_automatic_refresh_latest = 20;
    std::vector<std::string> sift_file_types;
    int stop_after_duplicate_count = 0;

    // Defaults for a user whose home directory is `home`.
    static Setting defaults(const std::filesystem::path& home);

    bool operator==(const Setting&) const = default;
};

// The thirteen keys in file order.
nlohmann::ordered_json setting_to_json(const Setting& setting);

// Builds a Setting from a parsed file: missing keys keep the values of `base`, unknown keys are ignored.
// Whole numbers may also be written as text ("15"). Throws ValidationError naming the first bad key.
Setting setting_from_json(const nlohmann::json& object, const Setting& base);

// The exact text of the settings file: two-space indent, one key per line, UTF-8 as is, no final newline.
std::string render_setting_file(const Setting& setting);

}  // namespace tobrask
