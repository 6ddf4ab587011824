/*
 * Runs a batch export on the calling thread. Each runner queries one group's stored topics within
 * the job's date range through the repository cursors, then writes them either as one merged
 * document set per month, day or column, or as one set per topic. A Counter tallies written and
 * failed topics and pushes progress pairs onto the job's ProgressQueue. run wraps every runner so
 * that an exception ends it with an interruption label instead of escaping. Apart from the queue
 * and the running flag it shares with the screen, the job is only read.
 */
#include "export/batch_export.h"

#include <set>

#include <utf8.h>

#include "export/export.h"
#include "log/log.h"
#include "store/bson_convert.h"
#include "store/repository.h"

namespace tobrask {

using ojson = nlohmann::ordered_json;

namespace {

auto logger() { return get_logger("export"); }

bool is_qa(const BatchExportJob& job) { return job.topic_type == "q&a"; }

// Both bounds are inclusive ($gte and $lte), which is why the day runner ends each range one
// second before the next one starts.
ojson range_filter(const ZonedTime& start, const ZonedTime& end) {
    return ojson{{"create_time", {{"$gte", make_date(start.get_sys_time())}, {"$lte", make_date(end.get_sys_time())}}}};
}

TopicQuery range_query(const BatchExportJob& job, const ZonedTime& start, const ZonedTime& end, int sorting) {
    return TopicQuery{.group_id = job.group_id, .only_owner = job.only_owner, .extra_filter = range_filter(start, end),
                      .sorting = sorting};
}

// Runs the job's group-writing loop (which returns how many topics failed), then always queues the final
// pair and clears the flag, in that order. The final label says when topics failed or the run broke
// off, so a full disk never reads as a finished export.
template <typename Body>
void run(const BatchExportJob& job, const char* name, Body&& body) {
    // Whichever branch runs sets the label. The final pair is queued even after an exception and
    // only then does the flag drop, so the last label is already in the queue when the flag reads
    // false.
    std::string label;
    try {
        label = export_done_label("导出完成, 总贴数" + std::to_string(job.topic_count) + "个", body());
    } catch (const std::exception& e) {
        log_exception(*logger(), spdlog::level::err, std::string(name) + " 导出中断: " + e.what());
        label = std::string("导出中断: ") + e.what();
    }
    job.progress_queue->put(1, label);
    job.export_running->store(false);
}

class Counter {
public:
    explicit Counter(const BatchExportJob& job) : job_(job) {}
    void success(std::int64_t n) { successes_ += n; }
    void failure(std::int64_t n) { failures_ += n; }
    std::int64_t failures() const { return failures_; }
    // The fraction counts successes and failures over the job's topic_count: 30 written and 10
    // failed of 80 gives 0.5 and "导出进度: 40/80".
    void report() {
        const std::int64_t processed = successes_ + failures_;
        job_.progress_queue->put(static_cast<double>(processed) / static_cast<double>(job_.topic_count),
                                 "导出进度: " + std::to_string(processed) + "/" + std::to_string(job_.topic_count));
    }

private:
    // Held by reference, so a Counter must not outlive the job it was built from.
    const BatchExportJob& job_;
    std::int64_t successes_ = 0;
    std::int64_t failures_ = 0;
};

// The same steps for talks and Q&As.
RecordCursor<Talk> search_records(const TopicQuery& q, const Talk*) { return repository::search_talk(q); }
RecordCursor<Qa> search_records(const TopicQuery& q, const Qa*) { return repository::search_qa(q); }
void export_records(const BatchExportJob& job, const std::string& folder, const std::string& file,
                    const std::vector<Talk>& talks) {
    convergent_export_talks(job.export_dir, folder, file, talks);
}
void export_records(const BatchExportJob& job, const std::string& folder, const std::string& file,
                    const std::vector<Qa>& qas) {
    convergent_export_qas(job.export_dir, folder, file, qas);
}
ArticleEntity article_of(const Talk& talk) { return article_from_talk(talk); }
ArticleEntity article_of(const Qa& qa) { return article_from_qa(qa); }

// Queries one period or column and writes it merged; an empty group writes nothing. Returns the
// number of topics of the group.
template <typename Record>
std::size_t write_group_of(const BatchExportJob& job, Counter& counter, const TopicQuery& query,
                           const std::string& folder, const std::string& file) {
    // The null Record pointer only selects the talk or Q&A overload of search_records; the whole
    // group is read into a vector before writing.
    const std::vector<Record> records = search_records(query, static_cast<const Record*>(nullptr)).to_vector();
    if (records.empty()) return 0;
    // One failed write counts the whole group as failed. The size is returned either way, so the
    // column runner reports progress for a failed column too.
    try {
        export_records(job, folder, file, records);
        counter.success(static_cast<std::int64_t>(records.size()));
    } catch (const std::exception& e) {
        log_exception(*logger(), spdlog::level::err, e.what());
        counter.failure(static_cast<std::int64_t>(records.size()));
    }
    return records.size();
}

std::size_t write_group(const BatchExportJob& job, Counter& counter, const TopicQuery& query, const std::string& folder,
                        const std::string& file) {
    return is_qa(job) ? write_group_of<Qa>(job, counter, query, folder, file)
                      : write_group_of<Talk>(job, counter, query, folder, file);
}

// Writes each topic alone as the query delivers it. Two topics created in the same second would share
// a title, and so a folder: the later one gets its topic id added so that both keep their documents.
template <typename Record>
void write_each(const BatchExportJob& job, Counter& counter, const TopicQuery& query) {
    // Titles already used in this run. If two topics share title T, the first keeps T and the
    // second becomes T_<its topic_id>.
    std::set<std::string> titles;
    auto cursor = search_records(query, static_cast<const Record*>(nullptr));
    while (auto record = cursor.next()) {
        try {
            ArticleEntity article = article_of(*record);
            if (!titles.insert(article.title).second) article.title += "_" + std::to_string(record->topic_id);
            export_all_format(job.export_dir, article);
            counter.success(1);
        } catch (const std::exception& e) {
            log_exception(*logger(), spdlog::level::err, e.what());
            counter.failure(1);
        }
        // Reported after every topic, failed or not, so the count always moves by one per record.
        counter.report();
    }
}

}  // namespace

// NoMerge breaks out to the shared return, and so does any value outside the four enumerators.
std::string merge_option_value(MergeOptions option) {
    switch (option) {
        case MergeOptions::ByColumn: return "merge_column";
        case MergeOptions::ByMonth: return "merge_month";
        case MergeOptions::ByDay: return "merge_day";
        case MergeOptions::NoMerge: break;
    }
    return "no_merge";
}

std::optional<MergeOptions> merge_option_from_value(const std::string& value) {
    // Inverts merge_option_value by trying every option; unknown text gives nullopt.
    for (MergeOptions o : {MergeOptions::ByColumn, MergeOptions::ByMonth, MergeOptions::ByDay, MergeOptions::NoMerge})
        if (merge_option_value(o) == value) return o;
    return std::nullopt;
}

std::string export_done_label(std::string done, std::int64_t failed) {
    // With failed 3 a note carrying the count 3 is appended; with 0 or less, done is returned
    // unchanged.
    if (failed > 0) done += ", 其中" + std::to_string(failed) + "个导出失败, 详见日志";
    return done;
}

void ProgressQueue::put(double fraction, std::string label) {
    // put and take_all lock the same mutex, so a worker can put while the screen's thread takes.
    std::lock_guard lock(mutex_);
    pairs_.emplace_back(fraction, std::move(label));
}

std::vector<std::pair<double, std::string>> ProgressQueue::take_all() {
    std::lock_guard lock(mutex_);
    // Copies and clears under one lock, so each pair is taken once, in the order it was put.
    std::vector<std::pair<double, std::string>> out(pairs_.begin(), pairs_.end());
    pairs_.clear();
    return out;
}

std::string plain_file_name(const std::string& name) {
    // Invalid UTF-8 is replaced first, so utf8::next below can decode every position.
    const std::string valid = utf8::is_valid(name.begin(), name.end()) ? name : utf8::replace_invalid(name);
    std::string out;
    auto it = valid.begin();
    while (it != valid.end()) {
        const auto start = it;
        const char32_t c = utf8::next(it, valid.end());
        // Separators, C0 controls (NUL included) and DEL each become '_': "a/b" gives "a_b".
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) {
            out += '_';
            continue;
        }
        // The check runs per whole code point, so the cut never splits a multibyte character.
        if (out.size() + static_cast<size_t>(it - start) > 200) break;  // file names are limited to 255 bytes
        out.append(start, it);
    }
    // Empty, "." and ".." get a leading underscore: "" → "_", ".." → "_..".
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

void _export_by_month_merge(const BatchExportJob& job) {
    run(job, "按月合并", [&] {
        Counter counter(job);
        ZonedTime p = job.start_date;
        // Periods start at start_date itself. Each runs to the end of its month or to end_date,
        // whichever comes first, and is named after its start.
        while (p.get_sys_time() <= job.end_date.get_sys_time()) {
            ZonedTime q = end_of_month(p);
            if (q.get_sys_time() > job.end_date.get_sys_time()) q = job.end_date;
            const std::string name = format_datetime_4(p.get_sys_time());
            write_group(job, counter, range_query(job, p, q, 1), name, name);
            // Reported after each period, including an empty one.
            counter.report();
            p = start_of_next_month(p, CST());
        }
        return counter.failures();
    });
}

void _export_by_day_merge(const BatchExportJob& job) {
    run(job, "按天合并", [&] {
        Counter counter(job);
        ZonedTime p = job.start_date;
        while (p.get_sys_time() <= job.end_date.get_sys_time()) {
            // Each range covers 24 hours from p minus one second, so a start at 10:00 ends at
            // 09:59:59 the next day; the last range is clipped to end_date.
            ZonedTime q(p.get_time_zone(), p.get_sys_time() + date::days(1) - std::chrono::seconds(1));
            if (q.get_sys_time() > job.end_date.get_sys_time()) q = job.end_date;
            const std::string name = format_datetime_3(p.get_sys_time());
            write_group(job, counter, range_query(job, p, q, 1), name, name);
            counter.report();
            p = ZonedTime(p.get_time_zone(), p.get_sys_time() + date::days(1));
        }
        return counter.failures();
    });
}

void _export_by_column_merge(const BatchExportJob& job) {
    // Columns are only looked up for talks. A copy with topic_type "talk" makes write_group read
    // talks, and the Counter refers to that copy, which outlives run.
    BatchExportJob talks = job;
    talks.topic_type = "talk";
    run(job, "按专栏合并", [&] {
        Counter counter(talks);
        for (const std::string& column : repository::list_columns(job.group_id)) {
            TopicQuery query = range_query(talks, job.start_date, job.end_date, -1);
            query.extra_filter["columns.name"] = column;
            const std::string name = plain_file_name(column);
            // A column with no topic in range writes nothing and sends no progress pair.
            if (write_group(talks, counter, query, name, name) > 0) counter.report();
        }
        return counter.failures();
    });
}

void _export_by_no_merge(const BatchExportJob& job) {
    run(job, "不合并", [&] {
        Counter counter(job);
        // One query over the whole range, with each record written as its own document set.
        const TopicQuery query = range_query(job, job.start_date, job.end_date, -1);
        if (is_qa(job)) write_each<Qa>(job, counter, query);
        else write_each<Talk>(job, counter, query);
        return counter.failures();
    });
}

// Each runner queues its own final pair and clears the flag, so this only dispatches.
void run_batch_export(MergeOptions option, const BatchExportJob& job) {
    switch (option) {
        case MergeOptions::ByColumn: return _export_by_column_merge(job);
        case MergeOptions::ByMonth: return _export_by_month_merge(job);
        case MergeOptions::ByDay: return _export_by_day_merge(job);
        case MergeOptions::NoMerge: return _export_by_no_merge(job);
    }
}

}  // namespace tobrask
