#pragma once
// A log handler for tests: keeps "LEVEL - message" of every record it sees.

#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "log/log.h"

namespace tobrask::test {

class RecordingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& line) {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_)
            if (l == line) return true;
        return false;
    }
    // Every line, one per row, for a failure message.
    std::string text() {
        std::lock_guard lock(mutex_);
        std::string all;
        for (const auto& l : lines_) all += l + "\n";
        return all;
    }
    int count(const std::string& line) {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& l : lines_) n += l == line;
        return n;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        lines_.push_back(std::string(level_name(msg.level)) + " - " + std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

}  // namespace tobrask::test
