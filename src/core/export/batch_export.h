#pragma once
// Batch export runners: the stored topics of a planet and a date-time range written merged per
// month, per day or per column, or one document set per topic. Each runs to its end on its caller's
// thread, reports progress pairs through a queue and clears the running flag as its very last step.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "utils/time.h"

namespace tobrask {

enum class MergeOptions { ByColumn, ByMonth, ByDay, NoMerge };
std::string merge_option_value(MergeOptions option);  // "merge_column", "merge_month", "merge_day", "no_merge"
std::optional<MergeOptions> merge_option_from_value(const std::string& value);

// (fraction, label) pairs from a worker to the screen that shows them.
class ProgressQueue {
public:
    void put(double fraction, std::string label);
    std::vector<std::pair<double, std::string>> take_all();

private:
    std::mutex mutex_;
    std::deque<std::pair<double, std::string>> pairs_;
};

// An export's last line: `done` as it stands when every topic was written, with how many failed
// added otherwise, so that a failure never reads as a finished export.
std::string export_done_label(std::string done, std::int64_t failed);

struct BatchExportJob {
    std::filesystem::path export_dir;
    std::string topic_type;  // "q&a", anything else means talks
    std::int64_t group_id = 0;
    bool only_owner = false;
    ZonedTime start_date;
    ZonedTime end_date;
    std::int64_t topic_count = 1;
    std::shared_ptr<ProgressQueue> progress_queue;
    std::shared_ptr<std::atomic<bool>> export_running;
};

void _export_by_month_merge(const BatchExportJob& job);
void _export_by_day_merge(const BatchExportJob& job);
void _export_by_column_merge(const BatchExportJob& job);
void _export_by_no_merge(const BatchExportJob& job);
// The runner of `option`.
void run_batch_export(MergeOptions option, const BatchExportJob& job);

// A column name made fit to name a folder and a file: no separators, no NUL or control characters,
// not "." or "..", and not longer than a file system accepts.
std::string plain_file_name(const std::string& name);

}  // namespace tobrask
