/*
 * Hands log records to a reader on another thread. sink_it_ stores each record's time, level and
 * text in a deque under queue_mutex_, and take_all moves them out oldest first and empties the
 * deque. format_screen_line renders one record with the time of day.
 */
#include "log/queue_handler.h"

#include <ctime>

#include <fmt/format.h>

#include "log/log.h"

namespace tobrask {

void QueueHandler::sink_it_(const spdlog::details::log_msg& msg) {
    // The payload is copied into an owned string so the record outlives the logging call.
    LogRecord record{msg.time, msg.level, std::string(msg.payload.data(), msg.payload.size())};
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(record));
}

std::vector<LogRecord> QueueHandler::take_all() {
    std::lock_guard lock(queue_mutex_);
    std::vector<LogRecord> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    return out;
}

std::string format_screen_line(const LogRecord& record) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(record.time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    return fmt::format("{} - {:<5} - {}\n", clock, level_name(record.level), record.message);
}

}  // namespace tobrask
