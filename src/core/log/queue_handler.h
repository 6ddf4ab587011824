#pragma once
// A log handler that hands records to another thread: `emit` (the logger) puts each record into a
// queue; the reader takes them all at once without blocking.

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

namespace tobrask {

struct LogRecord {
    std::chrono::system_clock::time_point time;
    spdlog::level::level_enum level;
    std::string message;
};

class QueueHandler : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Every record waiting, oldest first; the queue is left empty.
    std::vector<LogRecord> take_all();

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    std::mutex queue_mutex_;
    std::deque<LogRecord> queue_;
};

// The download screen's line: "12:34:56 - INFO  - message\n", the level padded to five characters
// (WARNING and CRITICAL whole).
std::string format_screen_line(const LogRecord& record);

}  // namespace tobrask
