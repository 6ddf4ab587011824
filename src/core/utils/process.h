#pragma once
// Child processes started from an argument list, never through a shell.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tobrask {

// Runs `argv` (argv[0] looked up on PATH) to its end and returns its exit status. Throws
// std::system_error when it cannot be started.
int run_program(const std::vector<std::string>& argv);

// How long ago this process started (10 ms steps), or nothing where the system does not say.
std::optional<std::chrono::milliseconds> process_age();

}  // namespace tobrask
