/*
 * Exports every topic a search matches and reports progress on the job's queue: a first message at
 * 0, one step per topic when topics are written one by one, and a last message at 1. In merge mode
 * all matches are read into a vector and written as one collection into a folder named by the
 * current time. The running flag is cleared only after the last message is put.
 */
#include "export/search_export.h"

#include <string>

#include "export/export.h"
#include "log/log.h"
#include "utils/time.h"

namespace tobrask {

namespace {

auto logger() { return get_logger("export.search"); }

}  // namespace

void export_search_results(const SearchExportJob& job) {
    const std::int64_t n = job.topic_count;
    auto& queue = *job.progress_queue;
    queue.put(0, "正在导出" + std::to_string(n) + "个帖子，请稍候...");
    std::int64_t processed = 0, failed = 0;
    std::string interrupted;
    // Pulls records until the cursor yields none. A record whose write throws is logged and
    // counted in failed but still counts as processed, so with 4 topics the third record reports
    // 0.75 whether or not it was written.
    auto export_each = [&](auto cursor, auto&& write) {
        while (auto record = cursor.next()) {
            try {
                write(*record);
            } catch (const std::exception& e) {
                log_exception(*logger(), spdlog::level::err, e.what());
                ++failed;
            }
            ++processed;
            queue.put(static_cast<double>(processed) / static_cast<double>(n),
                      "导出进度: " + std::to_string(processed) + "/" + std::to_string(n));
        }
    };
    try {
        if (job.merge) {
            const std::string inner = current_datetime_str_2();
            try {
                if (job.qa) convergent_export_qas(job.folder, inner, "问答合集", repository::search_qa(job.query).to_vector());
                else convergent_export_talks(job.folder, inner, "话题合集", repository::search_talk(job.query).to_vector());
            } catch (const std::exception& e) {
                log_exception(*logger(), spdlog::level::err, e.what());
                // A merged export succeeds or fails as a whole, so one failure marks all n topics
                // as failed.
                failed = n;
            }
        } else if (job.qa) {
            export_each(repository::search_qa(job.query), [&](const Qa& record) { export_qa(job.folder, record); });
        } else {
            export_each(repository::search_talk(job.query), [&](const Talk& record) { export_talk(job.folder, record); });
        }
    } catch (const std::exception& e) {
        // An error outside a single write, such as the search itself throwing, ends the run; this
        // text then replaces the done label in the last message.
        interrupted = std::string("导出中断: ") + e.what();
        log_exception(*logger(), spdlog::level::err, interrupted);
    }
    queue.put(1, interrupted.empty() ? export_done_label("导出完成, 总帖数" + std::to_string(n), failed) : interrupted);
    job.export_running->store(false);
}

}  // namespace tobrask
