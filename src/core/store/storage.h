#pragma once
// Pictures of topics and comments as plain files: one folder per picture id under `images_dir`,
// holding up to three sizes named "thumbnail.<type>", "large.<type>" and "original.<type>".

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tobrask {

struct Image {
    std::int64_t image_id = 0;
    std::string thumbnail_url;
    std::string large_url;
    std::string original_url;
    std::string type;

    // Reads the service's image object leniently: missing keys give 0 or empty text.
    static Image from_dict(const nlohmann::ordered_json& object);

    // Paths follow the current workspace at each call.
    std::filesystem::path thumbnail_file() const;
    std::filesystem::path large_file() const;
    std::filesystem::path original_file() const;
    std::filesystem::path not_found_file() const;

    bool operator==(const Image&) const = default;
};

// The extension as used in a file name: the service's `type` when it is a plain extension (letters and
// digits only), else empty, so a `type` can never lead a path out of the picture's folder.
std::string safe_image_type(std::string_view type);

class BaseStorage {
public:
    // Creates missing parent folders, then writes the bytes, replacing any existing file.
    void save_file(std::string_view bytes, const std::filesystem::path& path) const;
    bool file_exists(const std::filesystem::path& path) const;
    // Creates missing parent folders, then copies content and permission bits, replacing the target.
    void copy_file(const std::filesystem::path& source, const std::filesystem::path& destination) const;
    // The first stored of original, large, thumbnail; else the placeholder when silent, or
    // FileNotFoundError "图片<id>不存在".
    std::filesystem::path find_best_image(const Image& image, bool silent = true) const;
};

}  // namespace tobrask
