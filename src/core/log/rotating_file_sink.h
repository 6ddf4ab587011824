#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace tobrask {

// Appends lines to a file; before a line that would make the file reach `max_bytes` it rolls
// `name` → `name.1` → `name.2`, deleting the old `name.2`, so at most three files exist.
// Not thread-safe by itself: the root handler serialises the writes.
class RotatingFileSink {
public:
    RotatingFileSink(std::filesystem::path file, std::uintmax_t max_bytes);
    ~RotatingFileSink();
    RotatingFileSink(const RotatingFileSink&) = delete;
    RotatingFileSink& operator=(const RotatingFileSink&) = delete;

    void write(std::string_view line);
    void flush();

private:
    void open();
    void roll_over();

    std::filesystem::path file_;
    std::uintmax_t max_bytes_;
    std::FILE* stream_ = nullptr;
    std::uintmax_t size_ = 0;
};

}  // namespace tobrask
