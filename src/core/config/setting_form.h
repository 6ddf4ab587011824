#pragma once
// The settings screen's fields as typed, and their conversion into the live settings.

#include <string>

#include "config/config.h"

namespace tobrask {

struct SettingForm {
    std::string workspace;
    std::string text_font_size;
    std::string time_login_wait;
    bool allow_download_duplicates = false;
    bool skip_download_files = false;
    bool skip_download_images = false;
    bool skip_download_images_in_comments = true;
    std::string sift_file_types;
    bool allow_automatic_download = true;
    std::string time_wait_scratch;
    std::string stop_after_duplicate_count;
    bool enable_automatic_refresh_latest = false;
    std::string threshold_automatic_refresh_latest;

    static SettingForm from(const Setting& setting);
};

// Converts and checks the fields in order, storing each into `cfg` as soon as it passes; the first
// failure throws InvalidValueError with the text the screen shows after "输入类型错误: ".
void apply_setting_form(const SettingForm& form, Config& cfg);

}  // namespace tobrask
