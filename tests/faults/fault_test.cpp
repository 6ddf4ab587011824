// What happens when the surroundings fail: the database server dies in the middle of work, the export
// folder cannot be written, answers arrive broken. Each case checks what the user is told and that
// nothing already stored is lost.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <thread>

#include "config/config.h"
#include "export/batch_export.h"
#include "harvest/spider.h"
#include "store/mongo_client.h"
#include "store/repository.h"
#include "support/database.h"
#include "support/recording_sink.h"
#include "support/scripted_browser.h"
#include "support/temp_dir.h"
#include "support/topics.h"

namespace tobrask {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using Pairs = std::vector<std::pair<double, std::string>>;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const auto* const database = ::testing::AddGlobalTestEnvironment(new test::DatabaseEnvironment);
constexpr const char* kGroup = "51122414412554";
const std::string kTopicsUrl = std::string("https://api.zsxq.com/v2/groups/") + kGroup + "/topics?scope=all&count=20";

std::string answer_of(int first_id, int count) {
    std::vector<ojson> topics;
    for (int id = first_id; id < first_id + count; ++id) topics.push_back(test::make_talk({.topic_id = id}));
    return ojson{{"succeeded", true}, {"resp_data", {{"topics", topics}}}}.dump();
}

class Faults : public test::DatabaseTest {
protected:
    void SetUp() override {
        // A dead server must be noticed in about a second, not after the usual ten.
        config().db_server_selection_timeout_ms = 1000;
        reconnect();
        DatabaseTest::SetUp();
        saved = config().setting();
        config().edit_setting([&](Setting& s) {
            s.workspace = workspace.path();
            s.skip_download_images = s.skip_download_images_in_comments = s.skip_download_files = true;
        });
        browser = std::make_shared<test::ScriptedBrowser>();
        new_spider();
    }
    // A harvester on the scripted browser with a fresh log.
    void new_spider() {
        sink = std::make_shared<test::RecordingSink>();
        spider = std::make_unique<Spider>(sink, [this](const BrowserLaunchOptions&) { return browser; }, [](double) {});
        spider->set_browser_for_test(browser);
        spider->set_group_id(kGroup);
    }
    void TearDown() override {
        spider.reset();
        if (!server_alive) restart_server();
        config().set_setting(saved);
        config().db_server_selection_timeout_ms = 0;
        reconnect();
    }
    // The server dies as in a crash: no chance to finish anything.
    void kill_server() {
        const pid_t pid = test::DatabaseEnvironment::manager().pid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        server_alive = false;
        while (::kill(pid, 0) == 0 && test::DatabaseEnvironment::manager()._is_port_in_use())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void restart_server() {
        MongoManager& manager = test::DatabaseEnvironment::manager();
        manager.stop();
        reconnect();
        manager.start();
        server_alive = true;
    }
    bool logged_error() {
        for (const auto& line : sink->lines())
            if (line.rfind("ERROR - ", 0) == 0 || line.rfind("WARNING - ", 0) == 0) return true;
        return false;
    }

    test::TempDir workspace;
    Setting saved;
    bool server_alive = true;
    std::shared_ptr<test::RecordingSink> sink;
    std::shared_ptr<test::ScriptedBrowser> browser;
    std::unique_ptr<Spider> spider;
};

TEST_F(Faults, ServerKilledDuringAHarvestBatchKeepsWhatWasStored) {
    browser->bodies = {{"r1", answer_of(1, 20)}, {"r2", answer_of(21, 20)}};
    spider->_process_events(json::array({test::response_entry(kTopicsUrl, "r1")}));
    ASSERT_EQ(repository::count_talk({}), 20);

    kill_server();
    EXPECT_EQ(spider->_process_events(json::array({test::response_entry(kTopicsUrl, "r2")})), 1u);
    EXPECT_TRUE(logged_error());

    restart_server();
    EXPECT_EQ(repository::count_talk({}), 20);  // the first answer survived the crash
    spider->_process_events(json::array({test::response_entry(kTopicsUrl, "r2")}));
    EXPECT_EQ(repository::count_talk({}), 40);  // and the harvest goes on after the restart
}

TEST_F(Faults, ServerKilledBeforeASearchOrAnExportReportsTheFailure) {
    Topics topics = {test::make_talk({.topic_id = 1}), test::make_talk({.topic_id = 2})};
    repository::bulk_save_topics(topics);
    kill_server();

    try {
        repository::count_talk({});
        ADD_FAILURE() << "a count without a server succeeded";
    } catch (const std::exception& e) {
        EXPECT_STRNE(e.what(), "");  // the search screen shows "搜索失败: " with this text
    }

    BatchExportJob job;
    job.export_dir = workspace.path() / "export";
    job.start_date = *parse_datetime_entry("2024-01-01 00:00:00");
    job.end_date = *parse_datetime_entry("2024-12-31 00:00:00");
    job.topic_count = 2;
    job.progress_queue = std::make_shared<ProgressQueue>();
    job.export_running = std::make_shared<std::atomic<bool>>(true);
    run_batch_export(MergeOptions::NoMerge, job);
    const Pairs pairs = job.progress_queue->take_all();
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(pairs.back().first, 1.0);  // the progress window unlocks
    EXPECT_THAT(pairs.back().second, StartsWith("导出中断: "));
    EXPECT_FALSE(job.export_running->load());

    restart_server();
    EXPECT_EQ(repository::count_talk({}), 2);
}

// The export folder cannot take the documents: a path no one may create (even root), and a file
// system that is full (a file-size limit makes every write past 4 KiB fail, as a full disk does).
TEST_F(Faults, AnUnwritableOrFullExportFolderIsReportedAndTheRunEnds) {
    Topics topics;
    for (int id = 1; id <= 3; ++id) topics.push_back(test::make_talk({.topic_id = id, .text = std::string(3000, 'x'),
                                                                      .create_time = "2024-05-0" + std::to_string(id) + "T10:00:00.000+0800"}));
    repository::bulk_save_topics(topics);
    struct Case { const char* name; bool full; };
    for (const Case c : {Case{"unwritable", false}, Case{"full", true}}) {
        test::TempDir out;
        BatchExportJob job;
        job.export_dir = c.full ? out.path() : fs::path("/proc/tobrask-export");
        job.start_date = *parse_datetime_entry("2024-05-01 00:00:00");
        job.end_date = *parse_datetime_entry("2024-05-31 00:00:00");
        job.topic_count = 3;
        job.progress_queue = std::make_shared<ProgressQueue>();
        job.export_running = std::make_shared<std::atomic<bool>>(true);

        rlimit previous{};
        ::getrlimit(RLIMIT_FSIZE, &previous);
        auto previous_signal = ::signal(SIGXFSZ, SIG_IGN);
        if (c.full) {
            rlimit small = previous;
            small.rlim_cur = 4096;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        run_batch_export(MergeOptions::NoMerge, job);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        ::signal(SIGXFSZ, previous_signal);

        const Pairs pairs = job.progress_queue->take_all();
        ASSERT_FALSE(pairs.empty()) << c.name;
        EXPECT_EQ(pairs.back(), (std::pair<double, std::string>{1.0, "导出完成, 总贴数3个, 其中3个导出失败, 详见日志"})) << c.name;
        EXPECT_FALSE(job.export_running->load()) << c.name;
        if (c.full) {
            for (const auto& e : fs::recursive_directory_iterator(out.path()))
                EXPECT_NE(e.path().extension(), ".pdf") << "a broken PDF was left: " << e.path();
        }
    }
    EXPECT_EQ(repository::count_talk({}), 3);
}

// Broken answers: each is refused with a log line, and the good answer of the same batch is stored.
TEST_F(Faults, BrokenAnswersAreRefusedAndTheRestOfTheBatchIsStored) {
    auto with = [](const std::function<void(ojson&)>& change) {
        ojson topic = test::make_talk({.topic_id = 7});
        change(topic);
        return ojson{{"succeeded", true}, {"resp_data", {{"topics", {topic}}}}}.dump();
    };
    struct Case { const char* name; std::string body; };
    const std::string good = answer_of(1, 1);
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"not JSON", "<html><body>502 Bad Gateway</body></html>"},
        {"topic id as text", with([](ojson& t) { t["topic_id"] = "7"; })},
        {"create time not a date", with([](ojson& t) { t["create_time"] = "yesterday"; })},
        {"create time a number", with([](ojson& t) { t["create_time"] = 1714581005; })},
        {"create time beyond year 9999", with([](ojson& t) { t["create_time"] = ojson{{"$date", INT64_MAX}}; })},
        {"group a list", with([](ojson& t) { t["group"] = ojson::array(); })},
    };
    for (const auto& c : cases) {
        test::clear_collections();
        new_spider();
        browser->bodies = {{"bad", c.body}, {"good", answer_of(100, 2)}};
        spider->_process_events(json::array({test::response_entry(kTopicsUrl, "bad"), test::response_entry(kTopicsUrl, "good")}));
        EXPECT_TRUE(logged_error()) << c.name;
        EXPECT_EQ(repository::count_talk({}), 2) << c.name;
        // Whatever was stored can be read back: no broken record reaches the search screen.
        EXPECT_NO_THROW(repository::search_talk({}).to_vector()) << c.name;
    }

    // Pictures given as an object are no pictures: the topic is stored and reads back without them.
    test::clear_collections();
    browser->bodies = {{"odd", with([](ojson& t) { t["talk"]["images"] = ojson{{"a", 1}}; })}};
    spider->_process_events(json::array({test::response_entry(kTopicsUrl, "odd")}));
    const auto stored = repository::search_talk({}).to_vector();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].images().empty());
}

}  // namespace
}  // namespace tobrask
