/*
 * Formats and routes every module's log records. get_logger creates loggers that share one
 * RootSink. That sink writes each formatted line to a RotatingFileSink once setup_logging installs
 * one; before that it keeps up to 1000 lines in a backlog, which install writes to the file first.
 * describe_exception and log_exception append an exception and its nested causes to a message.
 */
#include "log/log.h"

#include <cxxabi.h>

#include <ctime>
#include <deque>
#include <mutex>
#include <typeinfo>

#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>

#include "config/config.h"
#include "log/rotating_file_sink.h"

namespace tobrask {

namespace {

// The seconds go through localtime_r for the stamp, and the leftover milliseconds are padded to
// three digits, so 1234567 ms since the epoch ends in ",567". The level name is left-aligned in
// six columns.
std::string format_file_line(const spdlog::details::log_msg& msg) {
    using namespace std::chrono;
    const auto since_epoch = msg.time.time_since_epoch();
    const std::time_t seconds = duration_cast<std::chrono::seconds>(since_epoch).count();
    const auto millis = duration_cast<milliseconds>(since_epoch).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    return fmt::format("{},{:03d} - {:<6} - {}\n", stamp, millis, level_name(msg.level),
                       std::string_view(msg.payload.data(), msg.payload.size()));
}

// The root handler every module logger shares. Until a file is installed, records wait in a backlog.
class RootSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Holds the sink's lock, so records logged meanwhile wait until the backlog is written in
    // order ahead of them. Setting started_ ends backlogging for good.
    void install(std::unique_ptr<RotatingFileSink> file) {
        std::lock_guard lock(mutex_);
        file_ = std::move(file);
        for (const auto& line : backlog_) file_->write(line);
        backlog_.clear();
        file_->flush();
        started_ = true;
    }
    // After this, records are neither written nor kept, because started_ stays true; they are lost
    // until install runs again.
    void uninstall() {
        std::lock_guard lock(mutex_);
        file_.reset();
    }

protected:
    // Each line is flushed as soon as it is written.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::string line = format_file_line(msg);
        if (file_) {
            file_->write(line);
            file_->flush();
        } else if (!started_ && backlog_.size() < kBacklogLimit) {
            backlog_.push_back(std::move(line));
        }
    }
    void flush_() override {
        if (file_) file_->flush();
    }

private:
    static constexpr size_t kBacklogLimit = 1000;
    std::unique_ptr<RotatingFileSink> file_;
    std::deque<std::string> backlog_;
    bool started_ = false;
};

// These function-local statics are created on first use, whatever order static initialisation runs
// in.
std::shared_ptr<RootSink> root_sink() {
    static auto sink = std::make_shared<RootSink>();
    return sink;
}

std::mutex& loggers_mutex() {
    static std::mutex m;
    return m;
}

spdlog::level::level_enum& root_level() {
    static spdlog::level::level_enum level = spdlog::level::info;
    return level;
}

// A null type means no exception is being handled. If demangling fails, the mangled name is used.
std::string demangled_type(const std::type_info* type) {
    if (!type) return "unknown error";
    int status = 0;
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string out = (status == 0 && name) ? name : type->name();
    std::free(name);
    return out;
}

// Rethrows to learn the dynamic type and writes one line per level. For example, an
// AttachmentError nesting a BrowserError gives "tobrask::AttachmentError: text" and then "Caused
// by: tobrask::BrowserError: text". Exceptions not derived from std::exception show only their
// type. The chain stops after depth 16.
void describe_chain(std::string& out, std::exception_ptr error, int depth) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        out += fmt::format("\n{}{}: {}", depth ? "Caused by: " : "",
                           demangled_type(abi::__cxa_current_exception_type()), e.what());
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            if (depth < 16) describe_chain(out, std::current_exception(), depth + 1);
        }
    } catch (...) {
        out += fmt::format("\n{}{}", depth ? "Caused by: " : "",
                           demangled_type(abi::__cxa_current_exception_type()));
    }
}

}  // namespace

// The lock makes two threads asking for the same new name share one logger. A new logger takes the
// current root level and flushes on every record, since trace is the lowest level.
std::shared_ptr<spdlog::logger> get_logger(const std::string& name) {
    std::lock_guard lock(loggers_mutex());
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = std::make_shared<spdlog::logger>(name, root_sink());
    logger->set_level(root_level());
    logger->flush_on(spdlog::level::trace);
    spdlog::register_logger(logger);
    return logger;
}

// Installs the file first. The level is stored for loggers created later and applied to every
// logger already registered with spdlog.
void setup_logging(const std::filesystem::path& log_file, spdlog::level::level_enum level,
                   std::uintmax_t rotate_bytes) {
    std::filesystem::create_directories(log_file.parent_path());
    root_sink()->install(std::make_unique<RotatingFileSink>(log_file, rotate_bytes));
    std::lock_guard lock(loggers_mutex());
    root_level() = level;
    spdlog::apply_all([level](const std::shared_ptr<spdlog::logger>& l) { l->set_level(level); });
}

// A level not listed keeps info.
void setup_logging() {
    spdlog::level::level_enum mapped = spdlog::level::info;
    switch (config().log_level) {
        case LogLevel::Debug: mapped = spdlog::level::debug; break;
        case LogLevel::Info: mapped = spdlog::level::info; break;
        case LogLevel::Warning: mapped = spdlog::level::warn; break;
        case LogLevel::Error: mapped = spdlog::level::err; break;
        case LogLevel::Critical: mapped = spdlog::level::critical; break;
    }
    setup_logging(config().log_file(), mapped);
}

void close_logging() { root_sink()->uninstall(); }

// trace is shown as DEBUG.
std::string_view level_name(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
        case spdlog::level::debug: return "DEBUG";
        case spdlog::level::info: return "INFO";
        case spdlog::level::warn: return "WARNING";
        case spdlog::level::err: return "ERROR";
        case spdlog::level::critical: return "CRITICAL";
        default: return "NOTSET";
    }
}

std::string describe_exception(std::string_view message, std::exception_ptr error) {
    std::string out(message);
    if (error) describe_chain(out, error, 0);
    return out;
}

void log_exception(spdlog::logger& logger, spdlog::level::level_enum level, std::string_view message,
                   std::exception_ptr error) {
    logger.log(level, "{}", describe_exception(message, error));
}

}  // namespace tobrask
