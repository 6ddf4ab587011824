#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "export/batch_export.h"
#include "export/search_export.h"
#include "store/bson_convert.h"
#include "store/repository.h"
#include "support/database.h"
#include "support/temp_dir.h"
#include "support/topics.h"

namespace tobrask {
namespace {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<double, std::string>>;

const auto* const database = ::testing::AddGlobalTestEnvironment(new test::DatabaseEnvironment);

ZonedTime cst(const char* text) { return *parse_datetime_entry(text); }

// The service's time text of a CST wall-clock reading "YYYY-MM-DD HH:MM:SS".
std::string service_time(std::string text) {
    text[10] = 'T';
    return text + ".000+0800";
}

std::vector<std::string> folders(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class BatchExport : public test::DatabaseTest {
protected:
    BatchExportJob job(const char* start, const char* end, std::int64_t count, const std::string& type = "talk") {
        BatchExportJob j;
        j.export_dir = out.path();
        j.topic_type = type;
        j.start_date = cst(start);
        j.end_date = cst(end);
        j.topic_count = count;
        j.progress_queue = queue;
        j.export_running = running;
        running->store(true);
        return j;
    }
    void store_talks(const std::vector<std::pair<int, std::string>>& id_and_time,
                     const std::vector<std::string>& columns = {}) {
        Topics topics;
        for (const auto& [id, time] : id_and_time)
            topics.push_back(test::make_talk({.topic_id = id, .create_time = service_time(time), .columns = columns}));
        repository::bulk_save_topics(topics);
    }

    test::ScopedWorkspace workspace;
    test::TempDir out;
    std::shared_ptr<ProgressQueue> queue = std::make_shared<ProgressQueue>();
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(BatchExport, ByMonthNamesPeriodsAndQueuesAPairForEveryMonth) {
    store_talks({{1, "2024-01-15 10:00:00"}, {2, "2024-01-20 00:00:00"}, {3, "2024-01-31 23:59:59"},
                 {4, "2024-01-16 00:00:00"}, {5, "2024-01-17 00:00:00"}, {6, "2024-03-01 00:00:00"},
                 {7, "2024-03-05 00:00:00"}, {8, "2024-03-10 00:00:00"}, {9, "2024-01-15 09:59:59"},
                 {10, "2024-03-10 00:00:01"}});
    _export_by_month_merge(job("2024-01-15 10:00:00", "2024-03-10 00:00:00", 8));
    EXPECT_EQ(queue->take_all(), (Pairs{{0.625, "导出进度: 5/8"}, {0.625, "导出进度: 5/8"}, {1.0, "导出进度: 8/8"},
                                        {1.0, "导出完成, 总贴数8个"}}));
    EXPECT_FALSE(running->load());
    EXPECT_EQ(folders(out.path()), (std::vector<std::string>{"2024-01", "2024-03"}));
    EXPECT_TRUE(fs::exists(out / "2024-01" / "2024-01.pdf"));
    const std::string md = test::read_file(out / "2024-01" / "2024-01.md");
    EXPECT_LT(md.find("2024-01-15_10-00-00"), md.find("2024-01-31_23-59-59"));  // oldest first
}

TEST_F(BatchExport, ByDayPeriodsStartAtTheStartsTimeOfDay) {
    store_talks({{1, "2024-03-02 07:59:59"}, {2, "2024-03-03 08:00:00"}, {3, "2024-03-03 20:00:01"}});
    _export_by_day_merge(job("2024-03-01 08:00:00", "2024-03-03 20:00:00", 2));
    EXPECT_EQ(queue->take_all(), (Pairs{{0.5, "导出进度: 1/2"}, {0.5, "导出进度: 1/2"}, {1.0, "导出进度: 2/2"},
                                        {1.0, "导出完成, 总贴数2个"}}));
    EXPECT_EQ(folders(out.path()), (std::vector<std::string>{"2024-03-01", "2024-03-03"}));
}

TEST_F(BatchExport, EqualStartAndEndHoldOnlyThatInstant) {
    store_talks({{1, "2024-05-01 12:00:00"}, {2, "2024-05-01 12:00:01"}});
    _export_by_day_merge(job("2024-05-01 12:00:00", "2024-05-01 12:00:00", 1));
    EXPECT_EQ(queue->take_all(), (Pairs{{1.0, "导出进度: 1/1"}, {1.0, "导出完成, 总贴数1个"}}));
    EXPECT_EQ(test::read_file(out / "2024-05-01" / "2024-05-01.md").find("话题正文"), test::read_file(out / "2024-05-01" / "2024-05-01.md").rfind("话题正文"));
}

TEST_F(BatchExport, ByColumnCountsATalkOncePerColumnAndKeepsHostileNamesInside) {
    store_talks({{1, "2024-05-01 10:00:00"}, {2, "2024-05-01 11:00:00"}}, {"精选"});
    store_talks({{3, "2024-05-01 12:00:00"}}, {"精选", "../../逃逸"});
    store_talks({{4, "2024-05-01 13:00:00"}, {5, "2024-05-01 14:00:00"}}, {"精选"});
    BatchExportJob j = job("2024-05-01 00:00:00", "2024-05-02 00:00:00", 5, "q&a");  // columns are of talks
    j.group_id = 51122414412554;
    _export_by_column_merge(j);
    const Pairs pairs = queue->take_all();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[1], (std::pair<double, std::string>{1.2, "导出进度: 6/5"}));
    EXPECT_EQ(pairs[2], (std::pair<double, std::string>{1.0, "导出完成, 总贴数5个"}));
    EXPECT_THAT(folders(out.path()), ::testing::UnorderedElementsAre("精选", ".._.._逃逸"));
    EXPECT_TRUE(fs::exists(out / ".._.._逃逸" / ".._.._逃逸.docx"));
    EXPECT_FALSE(fs::exists(out.path().parent_path() / "逃逸"));
}

TEST_F(BatchExport, UnmergedTopicsOfTheSameSecondBothKeepTheirDocuments) {
    store_talks({{1, "2024-05-01 10:00:00"}, {2, "2024-05-01 10:00:00"}, {3, "2024-05-01 11:00:00"}});
    _export_by_no_merge(job("2024-05-01 00:00:00", "2024-05-02 00:00:00", 3));
    EXPECT_EQ(queue->take_all(), (Pairs{{1.0 / 3, "导出进度: 1/3"}, {2.0 / 3, "导出进度: 2/3"}, {1.0, "导出进度: 3/3"},
                                        {1.0, "导出完成, 总贴数3个"}}));
    const auto names = folders(out.path());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "2024-05-01_10-00-00");
    EXPECT_THAT(names[1], ::testing::StartsWith("2024-05-01_10-00-00_"));
    EXPECT_TRUE(fs::exists(out / names[1] / (names[1] + ".pdf")));
}

TEST_F(BatchExport, QasIgnoreTheOwnerSwitch) {
    Topics qas = {test::make_qa({.topic_id = 1, .create_time = service_time("2024-05-01 10:00:00")})};
    repository::bulk_save_topics(qas);
    BatchExportJob j = job("2024-05-01 00:00:00", "2024-05-02 00:00:00", 1, "q&a");
    j.only_owner = true;  // no owner accounts: talks would match nothing
    _export_by_no_merge(j);
    EXPECT_EQ(queue->take_all().front().second, "导出进度: 1/1");
}

TEST_F(BatchExport, AFailingQueryStillEndsTheRunWithTheFinalPair) {
    // A talk without its "talk" object cannot be read back; the repository refuses to store one, so it
    // is written past it.
    test::insert_raw("talk", nlohmann::ordered_json{{"topic_id", 1}, {"type", "talk"}, {"group", {{"group_id", 1}}},
                                                   {"create_time", make_date(*parse_iso_datetime(service_time("2024-05-01 10:00:00")))}});
    _export_by_month_merge(job("2024-05-01 00:00:00", "2024-05-31 00:00:00", 1));
    const Pairs pairs = queue->take_all();
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, 1.0);
    EXPECT_THAT(pairs[0].second, ::testing::StartsWith("导出中断: "));
    EXPECT_FALSE(running->load());
}

class SearchExport : public BatchExport {
protected:
    SearchExportJob job(std::int64_t count, bool merge) {
        running->store(true);
        return SearchExportJob{.query = TopicQuery{}, .qa = false, .topic_count = count, .merge = merge,
                               .folder = out.path(), .progress_queue = queue, .export_running = running};
    }
};

TEST_F(SearchExport, AFailingTopicIsCountedAndTheOthersAreWritten) {
    store_talks({{1, "2024-05-01 10:00:00"}, {2, "2024-05-02 10:00:00"}, {3, "2024-05-03 10:00:00"}});
    test::write_file(out / "2024-05-02_10-00-00", "a file where the topic's folder would go");
    export_search_results(job(3, false));
    EXPECT_EQ(queue->take_all(), (Pairs{{0, "正在导出3个帖子，请稍候..."}, {1.0 / 3, "导出进度: 1/3"},
                                        {2.0 / 3, "导出进度: 2/3"}, {1.0, "导出进度: 3/3"},
                                        {1.0, "导出完成, 总帖数3, 其中1个导出失败, 详见日志"}}));
    EXPECT_TRUE(fs::exists(out / "2024-05-01_10-00-00" / "2024-05-01_10-00-00.pdf"));
    EXPECT_TRUE(fs::exists(out / "2024-05-03_10-00-00" / "2024-05-03_10-00-00.pdf"));
    EXPECT_FALSE(running->load());
}

TEST_F(SearchExport, ARecordThatCannotBeReadEndsTheRunAsInterrupted) {
    store_talks({{1, "2024-05-01 10:00:00"}});
    test::insert_raw("talk", nlohmann::ordered_json{{"topic_id", 2}, {"type", "talk"}, {"group", {{"group_id", 1}}},
                                                   {"create_time", make_date(*parse_iso_datetime(service_time("2024-05-02 10:00:00")))}});
    for (const bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "merged" : "one by one");
        export_search_results(job(2, merge));
        const Pairs pairs = queue->take_all();
        ASSERT_FALSE(pairs.empty());
        EXPECT_EQ(pairs.front(), (std::pair<double, std::string>{0, "正在导出2个帖子，请稍候..."}));
        EXPECT_EQ(pairs.back().first, 1.0);
        if (merge) EXPECT_EQ(pairs.back().second, "导出完成, 总帖数2, 其中2个导出失败, 详见日志");
        else EXPECT_THAT(pairs.back().second, ::testing::StartsWith("导出中断: "));
        EXPECT_FALSE(running->load());
    }
}

}  // namespace
}  // namespace tobrask
