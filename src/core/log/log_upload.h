#pragma once
// Sending the tail of the application log to the maker's log endpoint.

#include <cstddef>
#include <filesystem>
#include <string>

namespace tobrask {

// The last `count` lines of `file`, each with its own line ending, joined with "\n". Throws
// FileNotFoundError when the file does not exist and std::runtime_error when it cannot be read.
std::string log_tail(const std::filesystem::path& file, std::size_t count = 1000);

// Posts {"product": app_name, "content": the tail of log_file} to send_log_url. Throws as log_tail
// does, and HttpRequestException when the request fails.
void send_log();

}  // namespace tobrask
