#pragma once
// Export of every topic a search matches, run on the search screen's export worker: one document set
// per topic, or all of them merged into "话题合集" / "问答合集" in a folder of its own.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "export/batch_export.h"
#include "store/repository.h"

namespace tobrask {

struct SearchExportJob {
    TopicQuery query;  // skip and limit unset: every match
    bool qa = false;
    std::int64_t topic_count = 1;  // the count the user confirmed; the progress labels use it
    bool merge = false;
    std::filesystem::path folder;
    std::shared_ptr<ProgressQueue> progress_queue;
    std::shared_ptr<std::atomic<bool>> export_running;
};

// Runs to its end on the caller's thread. A topic that fails is logged and counted and the next goes
// on; the last pair says how many failed or why the run broke off, and the flag is cleared after it.
void export_search_results(const SearchExportJob& job);

}  // namespace tobrask
