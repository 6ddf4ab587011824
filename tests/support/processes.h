#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tobrask::test {

// The running processes whose command line contains `needle`.
std::vector<pid_t> processes_mentioning(const std::string& needle);

// The parent of `pid`, or -1 when it is gone.
pid_t parent_pid(pid_t pid);

// The command line of `pid` with its arguments joined by NULs; empty when it is gone.
std::string command_line(pid_t pid);

// Polls `condition` every 100 ms until it holds (true) or `limit` passes (false).
bool wait_for(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(15));

}  // namespace tobrask::test
