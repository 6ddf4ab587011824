/*
 * Converts Setting to and from JSON. setting_from_json copies a base Setting and overwrites only
 * the keys present, checking each type and throwing ValidationError on the first bad value;
 * unknown keys are ignored. setting_to_json writes every field in a fixed order, and
 * render_setting_file pretty-prints that for saving.
 */
#include "config/setting.h"

#include <climits>

#include "errors.h"
#include "utils/integer.h"

namespace tobrask {

namespace {

int read_int(const nlohmann::json& value, const char* key) {
    try {
        // An InvalidValueError is rethrown as a ValidationError prefixed with the key. The range
        // check refuses values that do not fit an int, such as 3000000000.
        const long long number = ensure_integer_value(value, {.allow_empty_as_zero = false});
        if (number < INT_MIN || number > INT_MAX) throw ValidationError("out of range");
        return static_cast<int>(number);
    } catch (const InvalidValueError& e) {
        throw ValidationError(std::string(key) + ": " + e.what());
    }
}

bool read_bool(const nlohmann::json& value, const char* key) {
    // Only JSON booleans pass; 0, 1 and "true" are all rejected.
    if (value.is_boolean()) return value.get<bool>();
    throw ValidationError(std::string(key) + ": not true or false");
}

}  // namespace

Setting Setting::defaults(const std::filesystem::path& home) {
    Setting setting;
    // A home of /home/u gives the workspace /home/u/tobrask; every other field keeps its in-class
    // default.
    setting.workspace = home / "tobrask";
    return setting;
}

nlohmann::ordered_json setting_to_json(const Setting& s) {
    // ordered_json keeps insertion order, so keys appear in the file in this order.
    nlohmann::ordered_json out;
    out["workspace"] = s.workspace.string();
    out["text_font_size"] = s.text_font_size;
    out["time_login_wait"] = s.time_login_wait;
    out["allow_download_duplicates"] = s.allow_download_duplicates;
    out["skip_download_files"] = s.skip_download_files;
    out["skip_download_images"] = s.skip_download_images;
    out["skip_download_images_in_comments"] = s.skip_download_images_in_comments;
    out["time_wait_scratch"] = s.time_wait_scratch;
    out["allow_automatic_download"] = s.allow_automatic_download;
    out["enable_automatic_refresh_latest"] = s.enable_automatic_refresh_latest;
    out["threshold_automatic_refresh_latest"] = s.threshold_automatic_refresh_latest;
    out["sift_file_types"] = nlohmann::ordered_json::array();
    // The array is created before filling, so an empty list is written as [] and not dropped.
    for (const auto& type : s.sift_file_types) out["sift_file_types"].push_back(type);
    out["stop_after_duplicate_count"] = s.stop_after_duplicate_count;
    return out;
}

Setting setting_from_json(const nlohmann::json& object, const Setting& base) {
    // A top-level array, number or string is rejected before any field is read.
    if (!object.is_object()) throw ValidationError("the file does not hold a JSON object");
    Setting s = base;
    // Returns null for a missing key, so that field keeps the base value.
    auto get = [&](const char* key) -> const nlohmann::json* {
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    };
    // An empty string fails like a wrong type, whereas a missing key keeps the base workspace.
    if (auto* v = get("workspace")) {
        // A NUL would cut the path short in every system call, moving the workspace elsewhere.
        if (!v->is_string() || v->get_ref<const std::string&>().empty() ||
            v->get_ref<const std::string&>().find('\0') != std::string::npos)
            throw ValidationError("workspace: not a path");
        s.workspace = std::filesystem::path(v->get<std::string>());
    }
    // Every change goes into the local copy s, so a throw partway through leaves the base and the
    // stored settings untouched.
    struct IntField { const char* key; int Setting::*field; };
    for (auto [key, field] : {IntField{"text_font_size", &Setting::text_font_size},
                              IntField{"time_login_wait", &Setting::time_login_wait},
                              IntField{"time_wait_scratch", &Setting::time_wait_scratch},
                              IntField{"threshold_automatic_refresh_latest",
                                       &Setting::threshold_automatic_refresh_latest},
                              IntField{"stop_after_duplicate_count", &Setting::stop_after_duplicate_count}}) {
        if (auto* v = get(key)) s.*field = read_int(*v, key);
    }
    struct BoolField { const char* key; bool Setting::*field; };
    for (auto [key, field] :
         {BoolField{"allow_download_duplicates", &Setting::allow_download_duplicates},
          BoolField{"skip_download_files", &Setting::skip_download_files},
          BoolField{"skip_download_images", &Setting::skip_download_images},
          BoolField{"skip_download_images_in_comments", &Setting::skip_download_images_in_comments},
          BoolField{"allow_automatic_download", &Setting::allow_automatic_download},
          BoolField{"enable_automatic_refresh_latest", &Setting::enable_automatic_refresh_latest}}) {
        if (auto* v = get(key)) s.*field = read_bool(*v, key);
    }
    if (auto* v = get("sift_file_types")) {
        if (!v->is_array()) throw ValidationError("sift_file_types: not a list");
        // A present list replaces the base list entirely, and an empty one clears it; one
        // non-string item rejects the whole file.
        s.sift_file_types.clear();
        for (const auto& item : *v) {
            if (!item.is_string()) throw ValidationError("sift_file_types: not a list of texts");
            s.sift_file_types.push_back(item.get<std::string>());
        }
    }
    return s;
}

// Dumping with error_handler_t::replace puts U+FFFD in place of invalid UTF-8, for example in a
// workspace path, instead of throwing.
std::string render_setting_file(const Setting& setting) {
    // nlohmann's two-space dump writes exactly this layout: `"key": value`, `[]` for an empty list,
    // one element per line otherwise, non-ASCII characters as UTF-8.
    return setting_to_json(setting).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tobrask
