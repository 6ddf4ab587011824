/*
 * Reads the last lines of the application log and posts them, with the product name, to the
 * configured log endpoint. log_tail keeps a sliding window of at most count lines while reading,
 * so memory depends on the tail size and not on the file size.
 */
#include "log/log_upload.h"

#include <deque>
#include <fstream>

#include <nlohmann/json.hpp>

#include "config/config.h"
#include "errors.h"
#include "harvest/httpclient.h"

namespace tobrask {

std::string log_tail(const std::filesystem::path& file, std::size_t count) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) throw FileNotFoundError("日志文件不存在");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("无法读取日志文件 " + file.string());
    std::deque<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // getline drops the newline, so it is restored unless the read reached end of file; a last
        // line with no ending stays without one.
        if (!in.eof()) line += '\n';  // each line keeps its own ending
        lines.push_back(std::move(line));
        if (lines.size() > count) lines.pop_front();
    }
    // bad() separates a read error from the normal end of input, which sets only eof and fail.
    if (in.bad()) throw std::runtime_error("无法读取日志文件 " + file.string());
    std::string content;
    for (size_t i = 0; i < lines.size(); ++i) content += (i ? "\n" : "") + lines[i];
    return content;
}

void send_log() {
    const std::string content = log_tail(config().log_file());
    http_post(config().send_log_url(), nlohmann::json{{"product", config().app_name}, {"content", content}});
}

}  // namespace tobrask
