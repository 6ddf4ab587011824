// A whole harvest with real Chromium against the local fixture of the service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <set>
#include <thread>

#include "config/config.h"
#include "harvest/spider.h"
#include "store/repository.h"
#include "support/database.h"
#include "support/fixture_server.h"
#include "support/processes.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace tobrask {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

const auto* const database = ::testing::AddGlobalTestEnvironment(new test::DatabaseEnvironment);
constexpr const char* kGroup = "51122414412554";
constexpr int kTalks = 40, kQas = 5;

class FixturePlanet : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        saved = config().setting();
        saved_web = config().web_origin;
        saved_api = config().api_origin;
        config().web_origin = config().api_origin = "http://127.0.0.1:" + std::to_string(server.port());
        config().edit_setting([&](Setting& s) {
            s.workspace = workspace.path();
            s.time_login_wait = 1;
            s.time_wait_scratch = 1;
            s.sift_file_types = {".pdf"};
        });
        config().general_sleep_second = 1;
        config().idle_sleep_second = 1;
        fs::create_directories(config().chrome_dir());
        fs::create_symlink("/usr/bin/chromium", config().chrome_binary());
        sink = std::make_shared<test::RecordingSink>();
    }
    void TearDown() override {
        config().set_setting(saved);
        config().web_origin = saved_web;
        config().api_origin = saved_api;
        config().general_sleep_second = 3;
        config().idle_sleep_second = 10;
    }

    // Runs a harvest until `done` holds (or 90 seconds pass), then stops it as "退出下载" does.
    void harvest(Spider& spider, test::RecordingSink& log, const std::function<bool()>& done) {
        std::thread thread([&] { spider.start(config().web_origin + "/group/" + kGroup, config().download_dir() / kGroup); });
        EXPECT_TRUE(test::wait_for(done, std::chrono::seconds(90))) << log.text();
        spider.stop();
        thread.join();
    }

    test::FixtureServer server;
    test::TempDir workspace;
    Setting saved;
    std::string saved_web, saved_api;
    std::shared_ptr<test::RecordingSink> sink;
};

TEST_F(FixturePlanet, HarvestsEveryTopicWithItsMediaThenCountsDuplicates) {
    {
        Spider spider(sink);
        harvest(spider, *sink, [&] {
            return repository::count_talk({}) >= kTalks + 1 && repository::count_qa({}) >= kQas &&
                   sink->contains("INFO - 没有更多内容需要下载");
        });
    }
    // Every talk and Q&A of the planet, the hashtag list's talk too; not the pinned, failed, fetched
    // or other planet's answers.
    EXPECT_EQ(repository::count_talk({}), kTalks + 1);
    EXPECT_EQ(repository::count_qa({}), kQas);
    EXPECT_FALSE(repository::find_talk(8899999999999999));
    EXPECT_FALSE(repository::find_talk(8866666666666666));
    EXPECT_FALSE(repository::find_talk(8855555555555555));
    EXPECT_TRUE(repository::find_talk(8877777777777777));
    const auto lines = sink->lines();
    EXPECT_THAT(lines, Contains("INFO - 发现置顶帖的附件 ['a.pdf', 'b.zip']"));
    EXPECT_THAT(lines, Contains("ERROR - 监测到浏览器切换到了另一个星球,请切回, 或者'退出下载'后更换星球重新'打开星球'"));

    // All three sizes of every topic picture; comment pictures are skipped by default.
    auto talk = repository::find_talk(8800000000000001);
    ASSERT_TRUE(talk);
    for (const Image& image : talk->images()) {
        EXPECT_TRUE(fs::exists(image.thumbnail_file()));
        EXPECT_TRUE(fs::exists(image.large_file()));
        EXPECT_TRUE(fs::exists(image.original_file()));
    }
    EXPECT_FALSE(fs::exists(talk->comments()[0].images[0].thumbnail_file()));

    // Attachments filtered by type and saved by the browser into the planet's folder.
    const fs::path folder = config().download_dir() / kGroup;
    EXPECT_TRUE(test::wait_for([&] { return fs::exists(folder / "report.pdf") && fs::exists(folder / "it's.pdf"); },
                         std::chrono::seconds(10)));
    EXPECT_FALSE(fs::exists(folder / "notes.txt"));
    EXPECT_THAT(lines, Contains("INFO - 根据设置主动跳过下载文件: notes.txt"));

    // Q&A accounts: the questioners, and the answerer marked as an owner.
    EXPECT_TRUE(repository::account_exist(608));
    EXPECT_THAT(repository::list_owner_id(), ::testing::ElementsAre(585211454125));

    // The browser is gone.
    EXPECT_TRUE(test::wait_for([&] { return test::processes_mentioning(config().browser_cache_dir().string()).empty(); },
                               std::chrono::seconds(10)));

    // A second harvest finds everything stored and suspends at the duplicate threshold; the
    // attachments already there are not clicked again.
    config().edit_setting([](Setting& s) { s.stop_after_duplicate_count = 20; });
    auto second = std::make_shared<test::RecordingSink>();
    Spider again(second);
    harvest(again, *second, [&] { return again.suspended(); });
    EXPECT_THAT(second->lines(), Contains("INFO - 成功保存了20条数据, 其中有20条重复"));
    EXPECT_THAT(second->lines(), Contains("INFO - 文件 report.pdf 已存在, 跳过下载"));
    bool threshold = false;
    for (const auto& line : second->lines()) threshold = threshold || line.find("INFO - 暂停, 因累计重复下载") == 0;
    EXPECT_TRUE(threshold);
    EXPECT_THAT(second->lines(), Contains("INFO - 退出浏览器"));
    EXPECT_EQ(again.browser(), nullptr);
}

// The browser dies in the middle of a harvest (a crash, or the user killing it): the harvest ends with
// a logged error, nothing of the browser is left running, and the next "打开星球" works.
TEST_F(FixturePlanet, ABrowserKilledMidHarvestEndsItAndTheNextHarvestWorks) {
    const std::string cache = config().browser_cache_dir().string();
    Spider spider(sink);
    std::thread thread([&] { spider.start(config().web_origin + "/group/" + kGroup, config().download_dir() / kGroup); });
    ASSERT_TRUE(test::wait_for([&] { return repository::count_talk({}) > 0; }, std::chrono::seconds(90)));
    // Kill every process of this browser (its command lines name the workspace's browser cache) and
    // the driver that started it, as a crash would. Other tests' drivers on this machine are left alone.
    std::set<pid_t> victims;
    for (const pid_t pid : test::processes_mentioning(cache)) {
        victims.insert(pid);
        const pid_t parent = test::parent_pid(pid);
        if (test::command_line(parent).find("chromedriver") != std::string::npos) victims.insert(parent);
    }
    ASSERT_TRUE(std::any_of(victims.begin(), victims.end(), [](pid_t pid) {
        return test::command_line(pid).find("chromedriver") != std::string::npos;
    })) << "the browser's driver was not found";
    for (const pid_t pid : victims) ::kill(pid, SIGKILL);
    // The harvest ends on its own, without "退出下载".
    EXPECT_TRUE(test::wait_for([&] { return !spider.harvesting(); }, std::chrono::seconds(60)));
    if (spider.harvesting()) spider.stop();
    thread.join();
    bool error_logged = false;
    for (const auto& line : sink->lines()) error_logged = error_logged || line.rfind("ERROR - ", 0) == 0;
    EXPECT_TRUE(error_logged);
    EXPECT_EQ(spider.browser(), nullptr);
    EXPECT_TRUE(test::wait_for([&] { return test::processes_mentioning(cache).empty(); }, std::chrono::seconds(10)));
    const std::int64_t stored = repository::count_talk({});
    EXPECT_GT(stored, 0);

    auto next = std::make_shared<test::RecordingSink>();
    Spider again(next);
    harvest(again, *next, [&] { return next->contains("INFO - 没有更多内容需要下载"); });
    EXPECT_EQ(repository::count_talk({}), kTalks + 1);
}

}  // namespace
}  // namespace tobrask
