#pragma once
// Application log: one logger per module, all writing through the root handler to the size-rotating
// file `app.log`. Records logged before the file is set up are kept and written when it is.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace tobrask {

inline constexpr std::uintmax_t kLogRotateBytes = 104857600;  // 100 MiB

// The logger of a module; created on first use, shared afterwards. Safe from every thread.
std::shared_ptr<spdlog::logger> get_logger(const std::string& name);

// Installs the rotating file handler on `log_file` (replacing any earlier one) and sets the level.
void setup_logging(const std::filesystem::path& log_file, spdlog::level::level_enum level = spdlog::level::info,
                   std::uintmax_t rotate_bytes = kLogRotateBytes);
// Uses the configuration's log file and level.
void setup_logging();
// Closes and removes the file handler; the file is released until setup_logging runs again.
void close_logging();

// The level name as the log line shows it: "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL".
std::string_view level_name(spdlog::level::level_enum level);

// `message`, then on the following lines the error's type and text and its chain of causes.
std::string describe_exception(std::string_view message, std::exception_ptr error);

// Logs `message` with the stack of `error` (by default the exception being handled).
void log_exception(spdlog::logger& logger, spdlog::level::level_enum level, std::string_view message,
                   std::exception_ptr error = std::current_exception());

}  // namespace tobrask
