/*
 * Drives the Spider's capture, storage and download steps with a scripted browser, a recording log
 * sink and a test database, and checks the log lines each step writes. Network log entries go
 * straight into _process_events, and the answer bodies come from the scripted browser, looked up
 * by request id. Pictures and avatars are served by a local fixture server. The fixture turns off
 * all waiting and records each requested sleep instead, so the loop tests can stop or resume the
 * harvest from inside the sleep callback.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "config/config.h"
#include "harvest/service_contract.h"
#include "harvest/spider.h"
#include "store/repository.h"
#include "support/database.h"
#include "support/fixture_server.h"
#include "support/recording_sink.h"
#include "support/scripted_browser.h"
#include "support/temp_dir.h"
#include "support/topics.h"

namespace tobrask {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using ::testing::Contains;
using ::testing::HasSubstr;
using test::response_entry;

// Registers the database environment for every test in this binary; the returned pointer is kept
// only so the registration runs during static initialisation.
const auto* const database = ::testing::AddGlobalTestEnvironment(new test::DatabaseEnvironment);
// The group the spider is set to; a topics URL under any other group id is treated as a different
// group.
constexpr const char* kGroup = "51122414412554";

std::string topics_url(const std::string& group = kGroup) {
    return "https://api.zsxq.com/v2/groups/" + group + "/topics?scope=all&count=20";
}

// Builds a topics answer; ordered_json keeps the key order when dumped.
std::string answer(const std::vector<ojson>& topics, bool succeeded = true) {
    return ojson{{"succeeded", succeeded}, {"resp_data", {{"topics", topics}}}}.dump();
}

class Harvester : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // config() is global, so the setting is saved here and restored in TearDown to keep edits
        // from leaking into later tests.
        saved = config().setting();
        config().edit_setting([&](Setting& s) {
            s.workspace = workspace.path();
            // All downloads start switched off; a test that needs one turns it on through edit.
            s.skip_download_images = true;
            s.skip_download_images_in_comments = true;
            s.skip_download_files = true;
            s.time_login_wait = 0;
            s.time_wait_scratch = 0;
        });
        config().general_sleep_second = 0;
        config().idle_sleep_second = 0;
        config().http_timeout = 1;
        sink = std::make_shared<test::RecordingSink>();
        browser = std::make_shared<test::ScriptedBrowser>();
        // The factory hands out the same scripted browser for any launch options, and the sleep
        // function only records the seconds asked for, so nothing really waits.
        spider = std::make_unique<Spider>(sink, [this](const BrowserLaunchOptions&) { return browser; },
                                          [this](double seconds) { sleeps.push_back(seconds); });
        // The browser is also set directly, so step methods called without start() have one to
        // use.
        spider->set_browser_for_test(browser);
        spider->set_group_id(kGroup);
    }
    void TearDown() override {
        spider.reset();
        // The three timing values are reset to fixed numbers, not to what they held before the
        // test.
        config().set_setting(saved);
        config().general_sleep_second = 3;
        config().idle_sleep_second = 10;
        config().http_timeout = 5;
        get_logger("spider")->set_level(spdlog::level::info);
    }
    void edit(const std::function<void(Setting&)>& change) { config().edit_setting(change); }

    test::TempDir workspace;
    Setting saved;
    std::shared_ptr<test::RecordingSink> sink;
    std::shared_ptr<test::ScriptedBrowser> browser;
    std::vector<double> sleeps;
    std::unique_ptr<Spider> spider;
};

TEST_F(Harvester, ABatchOf57EntriesStoresItsTwoTopicAnswers) {
    json entries = json::array();
    // 55 unrelated entries, with the first topics answer inserted at position 10 and a second one,
    // paginated by end_time, appended: 57 entries in all.
    for (int i = 0; i < 55; ++i) entries.push_back(test::other_entry(i));
    entries.insert(entries.begin() + 10, response_entry(topics_url(), "r1"));
    entries.push_back(response_entry(topics_url() + "&end_time=x", "r2"));
    std::vector<ojson> first, second;
    for (int i = 1; i <= 20; ++i) first.push_back(test::make_talk({.topic_id = i}));
    for (int i = 21; i <= 40; ++i) second.push_back(test::make_qa({.topic_id = i}));
    browser->bodies = {{"r1", answer(first)}, {"r2", answer(second)}};
    // The return counts every entry in the batch, 57, not just the two answers.
    EXPECT_EQ(spider->_process_events(entries), 57u);
    EXPECT_EQ(repository::count_talk({}), 20);
    EXPECT_EQ(repository::count_qa({}), 20);
    EXPECT_TRUE(sink->contains("INFO - 成功保存了20条数据, 其中有0条重复"));
    // The user-info step runs once per stored answer.
    EXPECT_EQ(sink->count("INFO - 开始下载帖子里的用户信息"), 2);

    // Feeding the same answer again stores nothing new: all 20 topics count as duplicates, and the
    // running duplicate counter is 20 because the first batch had none.
    EXPECT_EQ(spider->_process_events(json::array({response_entry(topics_url(), "r1")})), 1u);
    EXPECT_TRUE(sink->contains("INFO - 成功保存了20条数据, 其中有20条重复"));
    EXPECT_EQ(spider->duplicated_saved_topics(), 20);
}

TEST_F(Harvester, EachTestOfTheCaptureStepFiltersWithItsMessage) {
    get_logger("spider")->set_level(spdlog::level::debug);
    const std::vector<ojson> one = {test::make_talk({.topic_id = 1})};
    // Bodies are keyed by request id; "gone" has no body, so the browser cannot return one for it.
    browser->bodies = {{"ok", answer(one)}, {"failed", answer(one, false)}, {"empty", answer({})}, {"notjson", "<html>"}};
    struct Case { const char* name; json entry; std::string line; };
    const std::string hashtag = "https://api.zsxq.com/v2/hashtags/888/topics?count=20";
    // Each case is fed on its own, and the expected line is the one message that step writes; an
    // empty line means nothing may be logged at all.
    const Case cases[] = {
        {"fetch is not captured", response_entry(topics_url(), "ok", "Fetch"), ""},
        {"not the API", response_entry("https://wx.zsxq.com/x", "ok"), "DEBUG - 跳过非API链接: https://wx.zsxq.com/x"},
        {"no request id", response_entry(topics_url(), ""), "DEBUG - 跳过没有request_id的接口: " + topics_url()},
        {"body gone", response_entry(topics_url(), "gone"), "DEBUG - 跳过无法获取响应体的接口: " + topics_url()},
        {"not succeeded", response_entry(topics_url(), "failed"), "DEBUG - 跳过没有succeeded响应的接口: " + topics_url()},
        {"no topics", response_entry(topics_url(), "empty"), "DEBUG - 跳过响应中没有topics数据的接口: " + topics_url()},
        {"no query", response_entry("https://api.zsxq.com/v2/groups/1/topics", "ok"),
         "DEBUG - 忽略非帖子接口: https://api.zsxq.com/v2/groups/1/topics"},
        {"another planet", response_entry(topics_url("5112241441255"), "ok"),
         "ERROR - 监测到浏览器切换到了另一个星球,请切回, 或者'退出下载'后更换星球重新'打开星球'"},
    };
    // Taking the sink size before each case isolates the lines that case wrote.
    for (const auto& c : cases) {
        const size_t before = sink->lines().size();
        spider->_process_events(json::array({c.entry}));
        const auto lines = sink->lines();
        if (c.line.empty()) EXPECT_EQ(lines.size(), before) << c.name;
        else EXPECT_THAT(lines, Contains(c.line)) << c.name;
        // No case may store a topic.
        EXPECT_EQ(repository::count_talk({}), 0) << c.name;
    }
    // A non-JSON body stores nothing; no particular message is checked for it.
    spider->_process_events(json::array({response_entry(topics_url(), "notjson")}));
    EXPECT_EQ(repository::count_talk({}), 0);
    // A topics list under a hashtag path rather than a group path is still stored.
    spider->_process_events(json::array({response_entry(hashtag, "ok")}));
    EXPECT_EQ(repository::count_talk({}), 1);
}

TEST_F(Harvester, PinnedTopicsGiveTheirAttachmentNamesAndAreNotStored) {
    ojson pinned = test::make_talk({.topic_id = 9});
    // The empty name is left out of the reported list, so two names remain.
    pinned["talk"]["files"] = ojson::array({{{"name", "a.pdf"}}, {{"name", ""}}, {{"name", "b.zip"}}});
    browser->bodies = {{"s1", answer({pinned})}, {"s2", answer({test::make_talk({.topic_id = 10})})}};
    const std::string sticky = "https://api.zsxq.com/v2/groups/51122414412554/topics/sticky";
    spider->_process_events(json::array({response_entry(sticky, "s1")}));
    EXPECT_TRUE(sink->contains("INFO - 发现置顶帖的附件 ['a.pdf', 'b.zip']"));
    EXPECT_EQ(spider->sticky_files(), (std::vector<std::string>{"a.pdf", "b.zip"}));
    const size_t lines = sink->lines().size();
    // A later pinned answer without files empties the list and logs nothing; pinned topics never
    // reach the database.
    spider->_process_events(json::array({response_entry(sticky, "s2")}));
    EXPECT_TRUE(spider->sticky_files().empty());
    EXPECT_EQ(sink->lines().size(), lines);
    EXPECT_EQ(repository::count_talk({}), 0);
}

TEST_F(Harvester, AFailingAnswerDoesNotLoseTheOtherAnswersOfItsBatch) {
    test::FixtureServer server;
    edit([](Setting& s) { s.skip_download_images = false; });
    ojson broken = test::make_talk({.topic_id = 1, .images = 1});
    // The only picture of the first answer points at a 403 endpoint, so that answer's picture step
    // fails.
    broken["talk"]["images"][0]["thumbnail"]["url"] = server.url("/status/403");
    browser->bodies = {{"r1", answer({broken})}, {"r2", answer({test::make_talk({.topic_id = 2})})}};
    // Both entries still count as processed.
    EXPECT_EQ(spider->_process_events(json::array({response_entry(topics_url(), "r1"), response_entry(topics_url(), "r2")})), 2u);
    EXPECT_EQ(repository::count_talk({}), 2);  // the first answer's topics were stored before its pictures
    const auto lines = sink->lines();
    // Exactly one ERROR line mentions 403: the failure is logged once and does not end the batch.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("ERROR - ", 0) == 0 && l.find("403") != std::string::npos; }), 1);
    // The failing answer's later follow-ups did not run; the second answer's did.
    EXPECT_EQ(sink->count("INFO - 开始下载帖子里的用户信息"), 1);
}

// An answer's headers are logged before its body has loaded; the capture waits for the body instead
// of losing the answer, and gives up with a warning on one that never loads.
TEST_F(Harvester, AnAnswerStillLoadingIsWaitedForAndOneThatNeverLoadsIsAWarning) {
    browser->bodies = {{"slow", answer({test::make_talk({.topic_id = 1})})},
                       {"stuck", answer({test::make_talk({.topic_id = 2})})},
                       {"next", answer({test::make_talk({.topic_id = 3})})}};
    // still_loading is how many body requests report the answer as still loading: "slow" is ready
    // after 3, while "stuck" never becomes ready within the wait limit.
    browser->still_loading = {{"slow", 3}, {"stuck", 1000}};
    spider->_process_events(json::array({response_entry(topics_url(), "slow"), response_entry(topics_url(), "stuck"),
                                         response_entry(topics_url(), "next")}));
    // The stuck answer is skipped, and the one after it is still stored.
    EXPECT_TRUE(repository::find_talk(1));
    EXPECT_FALSE(repository::find_talk(2));
    EXPECT_TRUE(repository::find_talk(3));
    EXPECT_EQ(sleeps, std::vector<double>(3 + 49, 0.2));  // three waits, then 49 before giving up
    EXPECT_THAT(sink->lines(), Contains(HasSubstr("WARNING - unknown error: unhandled inspector error")));
}

TEST_F(Harvester, PicturesFetchOnlyMissingSizesAndATimeoutSkipsThatPicture) {
    test::FixtureServer server;
    ojson qa = test::make_qa({.topic_id = 5});
    // Each picture has three sizes at separate URLs; the second picture's large size points at the
    // endpoint that never answers.
    auto image = [&](std::int64_t id, const std::string& large_path) {
        return ojson{{"image_id", id}, {"type", "jpg"}, {"thumbnail", {{"url", server.url("/bytes?t")}}},
                     {"large", {{"url", server.url(large_path)}}}, {"original", {{"url", server.url("/bytes?o")}}}};
    };
    qa["question"]["images"] = ojson::array({image(1, "/bytes?l")});
    qa["answer"]["images"] = ojson::array({image(2, "/silent"), image(3, "/bytes?l")});
    const Image first = Image::from_dict(qa["question"]["images"][0]);
    // A thumbnail already on disk before the download step runs.
    test::write_file(first.thumbnail_file(), "already here");

    spider->_download_images({qa});
    // Unchanged content shows the existing file was not fetched again, while the missing sizes
    // were.
    EXPECT_EQ(test::read_file(first.thumbnail_file()), "already here");
    EXPECT_TRUE(std::filesystem::exists(first.large_file()));
    EXPECT_TRUE(std::filesystem::exists(first.original_file()));
    const Image slow = Image::from_dict(qa["answer"]["images"][0]);
    // For the slow picture the thumbnail was fetched, the large size timed out and the original
    // was never tried: a timeout drops the rest of that picture only, and the next picture is
    // fetched in full.
    EXPECT_TRUE(std::filesystem::exists(slow.thumbnail_file()));
    EXPECT_FALSE(std::filesystem::exists(slow.large_file()));
    EXPECT_FALSE(std::filesystem::exists(slow.original_file()));
    EXPECT_EQ(sink->count("WARNING - 下载图片超时"), 1);
    EXPECT_TRUE(std::filesystem::exists(Image::from_dict(qa["answer"]["images"][1]).original_file()));
}

TEST_F(Harvester, AttachmentsFollowTheFilterTheDuplicateCheckAndThePinnedRule) {
    // Only .pdf is kept; Report.PDF still passes, so the match ignores case, and README, which has
    // no extension, is skipped.
    edit([](Setting& s) { s.sift_file_types = {".pdf"}; });
    ojson talk = test::make_talk({.topic_id = 1});
    talk["talk"]["files"] = ojson::array({{{"name", "Report.PDF"}}, {{"name", "notes.txt"}}, {{"name", "README"}}});
    // elements lists the XPaths the scripted browser can find; a lookup of any other XPath fails.
    browser->elements = {service::attachment_name_xpath("Report.PDF"), service::download_control_xpath()};
    spider->_download_files({talk});
    EXPECT_TRUE(sink->contains("INFO - 根据设置主动跳过下载文件: notes.txt"));
    EXPECT_TRUE(sink->contains("INFO - 根据设置主动跳过下载文件: README"));
    EXPECT_TRUE(sink->contains("INFO - 开始下载文件：Report.PDF"));
    EXPECT_EQ(browser->count("click " + service::attachment_name_xpath("Report.PDF")), 1);
    EXPECT_EQ(browser->count("click " + service::download_control_xpath()), 1);
    // After the download control, one click beside the position 400,0 follows.
    EXPECT_EQ(browser->count("click beside 400,0"), 1);

    // Already downloaded: nothing is clicked.
    test::write_file(config().download_dir() / "Report.PDF", "x");
    // Second run: the file is already in download_dir, so the skip message is logged and the name
    // click count stays at 1.
    spider->_download_files({talk});
    EXPECT_TRUE(sink->contains("INFO - 文件 Report.PDF 已存在, 跳过下载"));
    EXPECT_EQ(browser->count("click " + service::attachment_name_xpath("Report.PDF")), 1);
}

// Names that try to leave the download folder: a file of that name outside it never counts as
// "already downloaded", and the browser still gets the click (it saves under its own safe name).
TEST_F(Harvester, AttachmentNamesThatLeaveTheFolderAreNeverUsedAsPaths) {
    // Decoy files sit where the traversing names would resolve, so a path-based existence check
    // would wrongly report them as present.
    test::write_file(config().download_dir().parent_path() / "outside.pdf", "x");
    test::write_file("/tmp/tobrask-absolute.pdf", "x");
    // The third name is seven bytes with an embedded NUL, built with an explicit length so it is
    // not cut at the NUL.
    const std::vector<std::string> names = {"../outside.pdf", "/tmp/tobrask-absolute.pdf", std::string("a\0b.pdf", 7), "..",
                                            "sub/../../outside.pdf"};
    for (const std::string& name : names) {
        ojson talk = test::make_talk({.topic_id = 1});
        talk["talk"]["files"] = ojson::array({{{"name", name}}});
        browser->elements = {service::attachment_name_xpath(name), service::download_control_xpath()};
        // Clicks add up over the loop, so the count is read before each call.
        const int clicks = browser->count("click " + service::attachment_name_xpath(name));
        spider->_download_files({talk});
        EXPECT_FALSE(sink->contains("INFO - 文件 " + name + " 已存在, 跳过下载")) << name;
        EXPECT_EQ(browser->count("click " + service::attachment_name_xpath(name)), clicks + 1) << name;
    }
    std::filesystem::remove("/tmp/tobrask-absolute.pdf");
}

TEST_F(Harvester, AMissingAttachmentIsAWarningOnlyForPinnedTopics) {
    ojson pinned = test::make_talk({.topic_id = 9});
    pinned["talk"]["files"] = ojson::array({{{"name", "it's pinned.pdf"}}});
    browser->bodies = {{"s", answer({pinned})}};
    // Processing the sticky answer first registers its file name as pinned.
    spider->_process_events(json::array({response_entry("https://api.zsxq.com/v2/groups/1/topics/sticky", "s")}));
    // No elements are scripted here, so the name lookup fails; for a pinned file that gives only a
    // warning.
    spider->_download_files({pinned});
    EXPECT_TRUE(sink->contains("WARNING - 置顶帖附件 it's pinned.pdf 无法自动下载, 请手动下载"));

    ojson ordinary = test::make_talk({.topic_id = 10});
    ordinary["talk"]["files"] = ojson::array({{{"name", "gone.pdf"}}});
    try {
        // The same failure for an ordinary topic throws AttachmentError, with the XPath in the
        // message and NoSuchElementError nested inside; ADD_FAILURE marks the case where nothing
        // is thrown.
        spider->_download_files({ordinary});
        ADD_FAILURE();
    } catch (const AttachmentError& e) {
        EXPECT_THAT(e.what(), HasSubstr("gone.pdf 文件链接无法用 //div[text()='gone.pdf' and (@class='file-name' or @class='name')] 定位, 错误原因："));
        EXPECT_THROW(std::rethrow_if_nested(e), NoSuchElementError);
    }

    // A planet that forbids downloads has no download control: warned, and the click beside still happens.
    browser->elements = {service::attachment_name_xpath("gone.pdf")};
    // The name is found but the download control is not: this gives a warning instead of an
    // exception, and the click beside still happens once.
    spider->_download_files({ordinary});
    EXPECT_TRUE(sink->contains("WARNING - 无法找到文件下载按钮: gone.pdf, 很可能是当前星球禁止文件的下载"));
    EXPECT_EQ(browser->count("click beside 400,0"), 1);
}

TEST_F(Harvester, QaAccountsAreStoredOnceWithTheAnswererAsOwner) {
    test::FixtureServer server;
    ojson qa = test::make_qa({.topic_id = 3});
    // Both accounts of the question fetch their avatars from the fixture's byte endpoint.
    qa["question"]["owner"]["avatar_url"] = server.url("/bytes");
    qa["question"]["questionee"]["avatar_url"] = server.url("/bytes");
    // An account with id 66 is stored before the call.
    Account known;
    known.user_id = 66;
    known.name = "旧名字";
    known.avatar_url = "old";
    known.location = "x";
    repository::save_account(known);
    // The talk and the qa are processed together; afterwards exactly one owner id, 585211454125,
    // is listed.
    spider->_download_accounts({test::make_talk({.topic_id = 1}), qa});
    EXPECT_TRUE(repository::account_exist(585211454125));
    EXPECT_THAT(repository::list_owner_id(), ::testing::ElementsAre(585211454125));
    auto cursor = repository::search_talk({});  // unrelated: just keeps the client busy
    (void)cursor;

    // The questionee's avatar now never answers and its id becomes 777: after the avatar times
    // out, a warning is logged and that account is not stored.
    qa["question"]["questionee"]["avatar_url"] = server.url("/silent");
    qa["question"]["questionee"]["user_id"] = 777;
    spider->_download_accounts({qa});
    EXPECT_TRUE(sink->contains("WARNING - 下载用户信息超时"));
    EXPECT_FALSE(repository::account_exist(777));
}

// The loop, with scripted page heights and log batches and no real waiting.
TEST_F(Harvester, LoopThresholdsAndMessages) {
    // The duplicate stop threshold is 40, and automatic refresh is on with a threshold of 20.
    edit([](Setting& s) {
        s.stop_after_duplicate_count = 40;
        s.enable_automatic_refresh_latest = true;
        s.threshold_automatic_refresh_latest = 20;
    });
    std::vector<ojson> twenty;
    for (int i = 1; i <= 20; ++i) twenty.push_back(test::make_talk({.topic_id = i}));
    // All twenty topics are saved beforehand, so every topic in answer "a" counts as a duplicate.
    Topics stored(twenty.begin(), twenty.end());
    repository::bulk_save_topics(stored);
    browser->bodies = {{"a", answer(twenty)}};
    // batch20 is the answer plus 19 unrelated entries, 20 entries in all; batch21 adds one more,
    // making 21.
    json batch20 = json::array({response_entry(topics_url(), "a")});
    for (int i = 0; i < 19; ++i) batch20.push_back(test::other_entry(i));
    json batch21 = batch20;
    batch21.push_back(test::other_entry(99));
    // Page heights and log batches the scripted browser replays in order.
    browser->heights = {100, 100, 200, 300};
    browser->batches = {batch20, batch21};

    // The two batches, an idle pass, then suspended passes until the test stops the harvest.
    std::atomic<int> sleeps = 0;
    std::thread stopper;
    spider = std::make_unique<Spider>(sink, [this](const BrowserLaunchOptions&) { return browser; },
                                      [&](double) {
                                          // start() runs on this thread and returns only once
                                          // stopped, so on the 12th sleep a separate thread calls
                                          // stop(); that thread is joined after start returns.
                                          if (++sleeps == 12) stopper = std::thread([&] { spider->stop(); });
                                      });
    spider->start("https://wx.zsxq.com/group/51122414412554", workspace / "dl");
    stopper.join();

    const auto lines = sink->lines();
    EXPECT_THAT(lines, Contains("INFO - 开始启动浏览器"));
    EXPECT_THAT(lines, Contains("INFO - 打开链接: https://wx.zsxq.com/group/51122414412554"));
    EXPECT_THAT(lines, Contains("INFO - 等待0秒进行登陆认证"));
    EXPECT_THAT(lines, Contains("INFO - 没有更多内容需要下载"));
    EXPECT_EQ(sink->count("INFO - 开启新一轮数据下载"), 2);
    // 20 duplicates after the first batch; the second batch brings the counter to 40.
    EXPECT_THAT(lines, Contains("INFO - 暂停, 因累计重复下载40条数据, 达到设定的停止阈值40,若需要继续请点击'开始下载'"));
    EXPECT_EQ(browser->count("scroll"), 3);  // batch, idle pass, batch; then suspended: no more scrolling
    // 20 entries do not reload; 20 + 21 do, once.
    EXPECT_EQ(sink->count("INFO - 已启用自动抓新, 自动刷新当前页面"), 1);
    EXPECT_EQ(browser->count("refresh"), 1);
}

TEST_F(Harvester, WithoutAutomaticDownloadNothingScrollsUntilResume) {
    // With automatic download off, the loop idles instead of scrolling until resume() is called.
    edit([](Setting& s) { s.allow_automatic_download = false; });
    int idle_passes = 0;
    std::vector<std::string> calls_before_resume;
    spider = std::make_unique<Spider>(sink, [this](const BrowserLaunchOptions&) { return browser; },
                                      [&](double) {
                                          // At the fifth sleep the browser calls made so far are
                                          // captured and then resume() is called; the eighth sleep
                                          // stops the harvest.
                                          if (++idle_passes == 5) {
                                              calls_before_resume = browser->calls();
                                              spider->resume();
                                          }
                                          if (idle_passes == 8) spider->stop();
                                      });
    // The harvest runs on its own thread, which is joined at once, so the test blocks until
    // stop().
    std::thread harvest([&] { spider->start("https://wx.zsxq.com/group/51122414412554", workspace / "dl"); });
    harvest.join();
    const auto lines = sink->lines();
    EXPECT_THAT(lines, Contains("INFO - 自动下载已关闭, 等待手动触发, 请点击'开始下载'按钮"));
    EXPECT_THAT(lines, Contains("INFO - 恢复浏览器"));
    EXPECT_THAT(calls_before_resume, ::testing::Not(Contains("scroll")));
    EXPECT_THAT(browser->calls(), Contains("scroll"));
    EXPECT_THAT(lines, Contains("INFO - 等待退出浏览器"));
    EXPECT_THAT(lines, Contains("INFO - 退出浏览器"));
    // After stopping, the spider holds no browser, and quit was called at least once.
    EXPECT_EQ(spider->browser(), nullptr);
    EXPECT_GE(browser->count("quit"), 1);
}

TEST(ExtractFiles, NamesInOrderWithRepeatsSkippingEmptyOnes) {
    ojson a = test::make_talk({.topic_id = 1});
    // The repeated name is kept both times and the empty one dropped; the default qa and the third
    // talk add no names.
    a["talk"]["files"] = ojson::array({{{"name", "x.pdf"}}, {{"name", ""}}, {{"name", "x.pdf"}}});
    const ojson qa = test::make_qa({.topic_id = 2});
    EXPECT_EQ(Spider::_extract_files({a, qa, test::make_talk({.topic_id = 3})}), (std::vector<std::string>{"x.pdf", "x.pdf"}));
}

}  // namespace
}  // namespace tobrask
