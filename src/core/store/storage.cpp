/*
 * Maps picture metadata onto files and does the file work. Image::from_dict reads the service's
 * image object. Each size's path is built under the configured images folder from the picture id
 * and a checked extension. BaseStorage writes, copies and probes those files, and falls back to a
 * placeholder when no size is stored.
 */
#include "store/storage.h"

#include <fstream>

#include "config/config.h"
#include "errors.h"
#include "utils/resources.h"

namespace tobrask {

namespace fs = std::filesystem;

namespace {

std::string text_of(const nlohmann::ordered_json& object, const char* key) {
    auto it = object.find(key);
    // Missing keys and non-text values both give empty text.
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string url_of(const nlohmann::ordered_json& object, const char* size) {
    auto it = object.find(size);
    return it != object.end() && it->is_object() ? text_of(*it, "url") : std::string();
}

fs::path size_file(const Image& image, const char* size) {
    // Builds images_dir/<image_id>/<size>.<type>; for example, id 42 with type "png" gives
    // 42/large.png, while an unsafe type gives 42/large. with an empty extension.
    return config().images_dir() / std::to_string(image.image_id) / (std::string(size) + "." + safe_image_type(image.type));
}

}  // namespace

std::string safe_image_type(std::string_view type) {
    // A type that is empty or longer than 16 characters is refused, and only ASCII letters and
    // digits pass, so "jpg" stays and "../x" becomes empty.
    if (type.empty() || type.size() > 16) return {};
    for (char c : type)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return {};
    return std::string(type);
}

Image Image::from_dict(const nlohmann::ordered_json& object) {
    Image image;
    if (!object.is_object()) return image;
    if (auto it = object.find("image_id"); it != object.end()) {
        if (it->is_number_integer()) image.image_id = it->get<std::int64_t>();
        else if (it->is_string() && !it->get_ref<const std::string&>().empty()) {
            try {
                // std::stoll reads a leading number, so "12abc" gives 12; text with no leading
                // digits, or out of range, throws and leaves 0.
                image.image_id = std::stoll(it->get<std::string>());
            } catch (const std::exception&) {
                image.image_id = 0;
            }
        }
    }
    image.thumbnail_url = url_of(object, "thumbnail");
    image.large_url = url_of(object, "large");
    image.original_url = url_of(object, "original");
    image.type = text_of(object, "type");
    return image;
}

fs::path Image::thumbnail_file() const { return size_file(*this, "thumbnail"); }
fs::path Image::large_file() const { return size_file(*this, "large"); }
fs::path Image::original_file() const { return size_file(*this, "original"); }
fs::path Image::not_found_file() const { return not_found_image_path(); }

void BaseStorage::save_file(std::string_view bytes, const fs::path& path) const {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::system_error(errno, std::generic_category(), "无法写入 " + path.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checking again after close catches write errors that only appear when the buffer is flushed.
    if (!out) throw std::system_error(errno, std::generic_category(), "无法写入 " + path.string());
}

bool BaseStorage::file_exists(const fs::path& path) const {
    std::error_code ec;
    // The error_code form reports an unreadable path as absent instead of throwing.
    return fs::exists(path, ec);
}

void BaseStorage::copy_file(const fs::path& source, const fs::path& destination) const {
    fs::create_directories(destination.parent_path());
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing);
    fs::permissions(destination, fs::status(source).permissions());
}

fs::path BaseStorage::find_best_image(const Image& image, bool silent) const {
    // The largest size is tried first, so the best stored copy wins.
    for (const fs::path& candidate : {image.original_file(), image.large_file(), image.thumbnail_file()})
        if (file_exists(candidate)) return candidate;
    if (silent) return image.not_found_file();
    throw FileNotFoundError("图片" + std::to_string(image.image_id) + "不存在");
}

}  // namespace tobrask
