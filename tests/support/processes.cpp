/*
 * Looks at running Linux processes through /proc so tests can find processes by their command line
 * and follow parent links. wait_for polls a condition every 100 ms until it holds or a time limit
 * passes.
 */
#include "support/processes.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tobrask::test {

std::string command_line(pid_t pid) {
    // cmdline separates arguments with zero bytes, so the file is read in binary and returned with
    // them, which lets a needle match across argument boundaries.
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<pid_t> processes_mentioning(const std::string& needle) {
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename();
        // Only all-digit entries of /proc are processes. A process that ends before its cmdline is
        // read gives empty text and so matches no non-empty needle.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (command_line(pid).find(needle) != std::string::npos) found.push_back(pid);
    }
    return found;
}

pid_t parent_pid(pid_t pid) {
    // Returns the number after PPid: in the status file, or -1 when the file or that line is
    // missing.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("PPid:", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(5)));
    return -1;
}

bool wait_for(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is checked before the deadline, so one that already holds returns true at
    // once, even with a zero limit.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace tobrask::test
