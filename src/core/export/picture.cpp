/*
 * Reads picture files for the document writers. The pixel size comes from stb_image's header
 * parsing and the format from the first eight bytes. load_picture keeps JPEG, PNG and GIF bytes
 * unchanged and re-encodes any other format stb_image can decode as PNG. probe_picture and
 * picture_size read headers only and decode nothing.
 */
#include "export/picture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <stb_image.h>
#include <stb_image_write.h>

namespace tobrask {

namespace {

std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("无法读取图片 " + file.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Callback for stb_image_write: each chunk it produces is appended to the std::string passed as
// target.
void append_bytes(void* target, void* data, int size) {
    static_cast<std::string*>(target)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

const char* Picture::extension() const {
    switch (format) {
        case Format::Jpeg: return "jpeg";
        case Format::Gif: return "gif";
        // PNG, and any value outside the enum, falls through to the png default, so a string is
        // always returned.
        case Format::Png: break;
    }
    return "png";
}

const char* Picture::mime_type() const {
    switch (format) {
        case Format::Jpeg: return "image/jpeg";
        case Format::Gif: return "image/gif";
        case Format::Png: break;
    }
    return "image/png";
}

namespace {

bool detect_format(const std::string& head, Picture::Format& format) {
    // Formats are recognised by leading bytes only. rfind with position 0 tests only the prefix,
    // and a string that is too short simply fails the test.
    if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xD8) {
        format = Picture::Format::Jpeg;
    } else if (head.rfind("\x89PNG", 0) == 0) {
        format = Picture::Format::Png;
    } else if (head.rfind("GIF8", 0) == 0) {
        format = Picture::Format::Gif;
    } else {
        return false;
    }
    return true;
}

}  // namespace

PictureInfo probe_picture(const std::filesystem::path& file) {
    PictureInfo info;
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("无法读取图片 " + file.string());
    std::string head(8, '\0');
    in.read(head.data(), 8);
    // A file shorter than eight bytes leaves head shorter; detect_format copes with that.
    head.resize(static_cast<size_t>(in.gcount()));
    int components = 0;
    if (!stbi_info(file.c_str(), &info.width, &info.height, &components))
        throw std::runtime_error("不是可用的图片: " + file.string());
    info.usable_as_is = detect_format(head, info.format);
    return info;
}

Picture load_picture(const std::filesystem::path& file) {
    Picture p;
    p.bytes = read_all(file);
    const auto* data = reinterpret_cast<const stbi_uc*>(p.bytes.data());
    const int length = static_cast<int>(p.bytes.size());
    int components = 0;
    // The header is checked before the format, so a file stb_image cannot read throws even if its
    // first bytes look like a known format.
    if (!stbi_info_from_memory(data, length, &p.width, &p.height, &components))
        throw std::runtime_error("不是可用的图片: " + file.string());
    if (!detect_format(p.bytes.substr(0, 8), p.format)) {
        // BMP, TGA, PSD... become PNG so that every reader shows them.
        int w = 0, h = 0;
        stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &components, 4);
        if (!pixels) throw std::runtime_error("无法解码图片: " + file.string());
        std::string png;
        // The stride w × 4 matches the four components requested from stbi_load. width and height
        // keep their header values.
        stbi_write_png_to_func(append_bytes, &png, w, h, 4, pixels, w * 4);
        stbi_image_free(pixels);
        p.bytes = std::move(png);
        p.format = Picture::Format::Png;
    }
    return p;
}

std::pair<int, int> picture_size(const std::filesystem::path& file) {
    int w = 0, h = 0, components = 0;
    // Unlike probe_picture, an unreadable file gives {0, 0} instead of throwing; add_article turns
    // that into an error.
    if (!stbi_info(file.c_str(), &w, &h, &components)) return {0, 0};
    return {w, h};
}

}  // namespace tobrask
