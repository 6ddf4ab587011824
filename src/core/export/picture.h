#pragma once
// A picture file read for a document: its bytes, format and pixel size. The size comes from the
// file's header; only formats that documents cannot hold as they are get decoded (into PNG).

#include <filesystem>
#include <string>

namespace tobrask {

struct Picture {
    enum class Format { Jpeg, Png, Gif };
    std::string bytes;
    Format format = Format::Png;
    int width = 0;
    int height = 0;

    const char* extension() const;
    const char* mime_type() const;
};

// What a picture file holds, read from its header only.
struct PictureInfo {
    Picture::Format format = Picture::Format::Png;
    int width = 0;
    int height = 0;
    bool usable_as_is = false;  // JPEG, PNG or GIF: documents hold the file unchanged
};
// Throws std::runtime_error when the file cannot be read or is no picture.
PictureInfo probe_picture(const std::filesystem::path& file);

// The file's bytes, converted to PNG when documents cannot hold its format as it is.
// Throws std::runtime_error when the file cannot be read or is no picture.
Picture load_picture(const std::filesystem::path& file);
// Pixel size from the header only; {0, 0} when unknown.
std::pair<int, int> picture_size(const std::filesystem::path& file);

}  // namespace tobrask
