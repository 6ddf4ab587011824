/*
 * Appends log lines to a file and rotates generations by size. open appends to any existing file
 * and starts the byte count from its size, so a restart keeps counting from the file already on
 * disk.
 */
#include "log/rotating_file_sink.h"

#include <system_error>

namespace tobrask {

namespace fs = std::filesystem;

RotatingFileSink::RotatingFileSink(fs::path file, std::uintmax_t max_bytes)
    : file_(std::move(file)), max_bytes_(max_bytes) {
    open();
}

RotatingFileSink::~RotatingFileSink() {
    if (stream_) std::fclose(stream_);
}

void RotatingFileSink::open() {
    stream_ = std::fopen(file_.c_str(), "ab");
    if (!stream_) throw std::system_error(errno, std::generic_category(), "无法打开日志文件 " + file_.string());
    std::error_code ec;
    size_ = fs::file_size(file_, ec);
    if (ec) size_ = 0;
}

// Renames run oldest first so nothing is overwritten: .2 is deleted, .1 becomes .2, and the file
// becomes .1. open then creates a fresh file. Errors such as a missing .1 are ignored.
void RotatingFileSink::roll_over() {
    std::fclose(stream_);
    stream_ = nullptr;
    auto generation = [&](int n) {
        fs::path p = file_;
        p += "." + std::to_string(n);
        return p;
    };
    std::error_code ec;
    fs::remove(generation(2), ec);
    fs::rename(generation(1), generation(2), ec);
    fs::rename(file_, generation(1), ec);
    open();
}

void RotatingFileSink::write(std::string_view line) {
    // With a limit of 100, a size of 90 and a 15-byte line, 105 ≥ 100, so the file rotates first.
    // An empty file never rotates, so a line longer than the limit is still written whole.
    if (size_ > 0 && size_ + line.size() >= max_bytes_) roll_over();
    size_ += std::fwrite(line.data(), 1, line.size(), stream_);
}

void RotatingFileSink::flush() {
    if (stream_) std::fflush(stream_);
}

}  // namespace tobrask
