/*
 * Moves the settings screen's values between the stored Setting and the typed SettingForm. from
 * turns numbers into text and joins the file types with commas. apply_setting_form parses the text
 * back, checks ranges, and writes each field into Config through its own edit_setting call.
 * Storing is per field and in order, so on a failure the earlier fields stay stored, while the
 * failing field and all later ones keep their old values.
 */
#include "config/setting_form.h"

#include <algorithm>
#include <climits>

#include "errors.h"
#include "utils/integer.h"

namespace tobrask {

namespace {

// Narrows a parsed value to int. For example 3000000000 is above INT_MAX (2147483647) and throws
// the same error as text that is no number at all.
int to_int(long long value) {
    if (value < INT_MIN || value > INT_MAX) throw InvalidValueError("输入值不是有效的整数");
    return static_cast<int>(value);
}

// Both go through ensure_integer: strict passes allow_empty_as_zero = false, and lenient keeps
// ensure_integer's default options.
int lenient(const std::string& text) { return to_int(ensure_integer(text)); }
int strict(const std::string& text) { return to_int(ensure_integer(text, {.allow_empty_as_zero = false})); }

// Strips only space, tab, CR and LF from both ends, so "  pdf,zip \n" becomes "pdf,zip";
// all-whitespace input gives an empty string.
std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

}  // namespace

SettingForm SettingForm::from(const Setting& s) {
    std::string types;
    // Joins with commas and no spaces, {"pdf","zip"} → "pdf,zip", the form apply_setting_form
    // splits again.
    for (size_t i = 0; i < s.sift_file_types.size(); ++i) types += (i ? "," : "") + s.sift_file_types[i];
    return SettingForm{s.workspace.string(),
                       std::to_string(s.text_font_size),
                       std::to_string(s.time_login_wait),
                       s.allow_download_duplicates,
                       s.skip_download_files,
                       s.skip_download_images,
                       s.skip_download_images_in_comments,
                       types,
                       s.allow_automatic_download,
                       std::to_string(s.time_wait_scratch),
                       std::to_string(s.stop_after_duplicate_count),
                       s.enable_automatic_refresh_latest,
                       std::to_string(s.threshold_automatic_refresh_latest)};
}

void apply_setting_form(const SettingForm& f, Config& cfg) {
    auto store = [&](auto&& edit) { cfg.edit_setting(edit); };
    store([&](Setting& s) { s.workspace = f.workspace; });
    // Each value is parsed before its store call, so a throw leaves that field as it was; the
    // workspace above is stored with no check.
    const int font = lenient(f.text_font_size);
    store([&](Setting& s) { s.text_font_size = font; });
    const int login = lenient(f.time_login_wait);
    store([&](Setting& s) { s.time_login_wait = login; });
    store([&](Setting& s) {
        s.allow_download_duplicates = f.allow_download_duplicates;
        s.skip_download_files = f.skip_download_files;
        s.skip_download_images = f.skip_download_images;
        s.skip_download_images_in_comments = f.skip_download_images_in_comments;
    });
    const int duplicates = lenient(f.stop_after_duplicate_count);
    if (duplicates < 0) throw InvalidValueError("累计重复下载条数必须大于等于0");
    // Zero and positive multiples of 20 pass: 40 is stored, while 30 and -20 throw.
    if (duplicates % 20 != 0) throw InvalidValueError("累计重复下载条数必须是20的整数倍");
    store([&](Setting& s) { s.stop_after_duplicate_count = duplicates; });
    std::vector<std::string> types;
    // Splits the trimmed text at every comma and lowercases each piece. Pieces themselves are not
    // trimmed and empty ones are kept, so "PDF, Zip," gives {"pdf", " zip", ""}, while text empty
    // after trimming stores an empty list.
    const std::string typed = trim(f.sift_file_types);
    if (!typed.empty()) {
        size_t start = 0;
        while (true) {
            const size_t comma = typed.find(',', start);
            std::string piece = typed.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            std::transform(piece.begin(), piece.end(), piece.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            types.push_back(piece);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    store([&](Setting& s) { s.sift_file_types = types; });
    store([&](Setting& s) { s.allow_automatic_download = f.allow_automatic_download; });
    // These last two numbers go through strict. The wait must also be zero or more, while the
    // threshold is only checked for fitting in an int.
    const int wait = strict(f.time_wait_scratch);
    if (wait < 0) throw InvalidValueError("间隔时间必须大于等于0");
    store([&](Setting& s) { s.time_wait_scratch = wait; });
    store([&](Setting& s) { s.enable_automatic_refresh_latest = f.enable_automatic_refresh_latest; });
    const int threshold = strict(f.threshold_automatic_refresh_latest);
    store([&](Setting& s) { s.threshold_automatic_refresh_latest = threshold; });
}

}  // namespace tobrask
