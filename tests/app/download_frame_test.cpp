/*
 * Drives DownloadFrame through its named buttons while a RecordingPrompter records every message
 * box instead of showing it. The fixture hands the frame a ScriptedBrowser through its browser
 * factory, so no real browser starts and each browser call can be read back. Harvest state is read
 * from frame->spider and harvest_browser_open and is polled with QTest::qWaitFor, because opening
 * and stopping complete later rather than inside the click. Log records reach the box only when
 * _poll_log_queue drains them. The last test has no fixture: it runs Chromium against a local
 * fixture server and restores the configuration values it changes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "app/recording_prompter.h"
#include "config/config.h"
#include "frame/download_frame.h"
#include "frame/planet_links_frame.h"
#include "log/log.h"
#include "store/repository.h"
#include "support/database.h"
#include "support/scripted_browser.h"
#include "widget/logbox.h"

namespace tobrask {
namespace {
namespace fs = std::filesystem;

using ::testing::HasSubstr;

// Each test starts from DatabaseTest's setup, then builds a visible frame inside an 800×600
// window.
class DownloadScreen : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        window.setGeometry(100, 100, 800, 600);
        // The factory ignores the launch options and always returns the same shared
        // ScriptedBrowser, so later checks on browser->calls() see what the frame asked for.
        frame = new DownloadFrame(&window, [this](const BrowserLaunchOptions&) { return browser; });
        frame->setGeometry(0, 0, 660, 600);  // the screen area of the main window
        window.show();
    }
    // Buttons are found by object name, so renaming one in the frame breaks these lookups.
    void click(const char* name) { frame->findChild<QPushButton*>(QString::fromUtf8(name))->click(); }
    // Returns an empty string when no box was shown, so a comparison fails cleanly instead of
    // calling back() on an empty vector.
    QString last_box() { return prompter.boxes.empty() ? QString() : prompter.boxes.back().text; }
    QString origin() { return QString::fromStdString(config().web_origin); }

    // The window is the Qt parent of the frame and deletes it when the fixture is destroyed.
    QWidget window;
    DownloadFrame* frame = nullptr;
    // Held by shared_ptr because both the factory lambda and the checks use the same instance.
    std::shared_ptr<test::ScriptedBrowser> browser = std::make_shared<test::ScriptedBrowser>();
    // Declared last, so it is destroyed first and unregisters itself before the window and frame
    // go away. It was registered in its constructor, which runs before SetUp builds the frame.
    test::RecordingPrompter prompter;
};

TEST_F(DownloadScreen, WithoutLinksOrBrowserTheButtonsAnswerAndStartNothing) {
    // With no stored link, the selector shows a placeholder instead of a planet name.
    EXPECT_EQ(frame->links()->selection(), QStringLiteral("请先新增星球链接"));
    struct Case { const char* button; const char* message; };
    const Case cases[] = {
        {"openPlanetButton", "请先添加一个星球链接"},
        {"startDownloadButton", "浏览器未打开, 请先点击'打开星球'打开浏览器"},
        {"pauseDownloadButton", "浏览器未打开, 请先点击'打开星球'打开浏览器"},
        {"stopDownloadButton", "浏览器未打开, 无需退出"},
    };
    // Each click adds exactly one box, so back() always belongs to the button just clicked.
    for (const auto& c : cases) {
        click(c.button);
        EXPECT_EQ(prompter.boxes.back().title, QStringLiteral("提示"));
        EXPECT_EQ(last_box(), QString::fromUtf8(c.message)) << c.button;
    }
    // After all four clicks, no harvest is running and no browser was attached.
    EXPECT_FALSE(frame->spider->harvesting());
    EXPECT_EQ(frame->spider->browser(), nullptr);
}

TEST_F(DownloadScreen, AddingLinksTrimsSelectsAndRefusesDuplicatesAndBadLinks) {
    frame->findChild<QPushButton*>(QStringLiteral("addPlanetButton"))->click();
    AddLinkWindow* add = frame->links()->add_window();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->windowTitle(), QStringLiteral("新增星球链接"));
    EXPECT_EQ(add->size(), QSize(400, 250));
    test::save_screenshot(add, QStringLiteral("add-link-window"));
    // A second click while the add window is open is expected to leave `add` as the window in use.
    frame->findChild<QPushButton*>(QStringLiteral("addPlanetButton"))->click();  // one window at a time
    // Both fields carry leading and trailing spaces. The asserts below expect the stored name and
    // link to be trimmed.
    add->set_texts(QStringLiteral("  示例星球 "), QStringLiteral(" ") + origin() + QStringLiteral("/group/51122414412554 "));
    add->_on_add();
    // A successful add shows no box at all.
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_EQ(frame->links()->selection(), QStringLiteral("示例星球"));
    ASSERT_TRUE(frame->links()->selected_link());
    EXPECT_EQ(frame->links()->selected_link()->link, config().web_origin + "/group/51122414412554");
    // Runs queued events from the first add before a second add window is requested.
    QCoreApplication::processEvents();

    frame->links()->_on_add();
    // QPointer turns null if the window is deleted, so the isNull check tells whether a failed add
    // closed it.
    QPointer<AddLinkWindow> second = frame->links()->add_window();
    second->set_texts(QStringLiteral("示例星球"), origin() + QStringLiteral("/group/1"));
    second->_on_add();
    // The name already exists, so the add is refused even though the link differs.
    EXPECT_EQ(last_box(), QStringLiteral("星球 示例星球 的名称或链接已经存在"));
    second->set_texts(QStringLiteral("另一个"), QStringLiteral("https://example.com/group/1"));
    second->_on_add();
    // A link on another host fails the format rule, and the box lists both rules with an example
    // built from the configured web origin.
    EXPECT_EQ(last_box(), QStringLiteral("1. 名字必须长于1个字符\n2. 链接的正确格式类似 ") + origin() +
                              QStringLiteral("/group/51122414412554"));
    // A refused add keeps the window open for correction.
    EXPECT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    second->close();

    // Deleting the only link brings back the placeholder and leaves the repository empty.
    frame->findChild<QPushButton*>(QStringLiteral("deletePlanetButton"))->click();
    EXPECT_EQ(frame->links()->selection(), QStringLiteral("请先新增星球链接"));
    EXPECT_TRUE(repository::list_planet_links().empty());
}

TEST_F(DownloadScreen, HarvesterRecordsAppearInTheLogBoxUntilCleared) {
    // Only the spider logger's records are routed to the box. The repository record must not
    // appear.
    get_logger("spider")->warn("磁盘空间不足");
    get_logger("repository")->info("not shown: another module");
    frame->_poll_log_queue();
    const QString text = frame->log_box()->toPlainText();
    // The line has the form HH:MM:SS - LEVEL - message, anchored at both ends. After one record
    // that is the whole box apart from its line break.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d - WARNING - 磁盘空间不足$")).match(text).hasMatch()) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("another module")));
    click("clearLogButton");
    EXPECT_TRUE(frame->log_box()->toPlainText().isEmpty());
    get_logger("spider")->info("之后的记录");
    frame->_poll_log_queue();
    // The level field is padded, so INFO is followed by two spaces before the separator.
    EXPECT_TRUE(frame->log_box()->toPlainText().endsWith(QStringLiteral(" - INFO  - 之后的记录\n")));
}

TEST_F(DownloadScreen, OpenPlanetStartsTheHarvestAndStopEndsItWithoutFreezing) {
    // Zero login and scratch waits, and a one-second idle sleep, keep the scripted harvest fast.
    config().edit_setting([](Setting& s) {
        s.time_login_wait = 0;
        s.time_wait_scratch = 0;
    });
    config().idle_sleep_second = 1;
    repository::add_planet_link(PlanetLink::make("示例星球", config().web_origin + "/group/51122414412554"));
    // The link was added straight to the repository, so the selector must be refreshed before the
    // open button can see it.
    frame->links()->refresh_options();
    click("openPlanetButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->harvest_browser_open(); }, 5000));
    // Once the browser is open, a second open click only answers with a box.
    click("openPlanetButton");
    EXPECT_EQ(last_box(), QStringLiteral("浏览器已打开, 无需重复点击"));
    click("pauseDownloadButton");
    click("startDownloadButton");
    // Drains the records from pause and start so they appear in the box before the screenshot.
    frame->_poll_log_queue();
    test::save_screenshot(frame, QStringLiteral("download-frame"));
    click("stopDownloadButton");
    // Stop must both close the browser and end harvesting within 10 s, without blocking the event
    // loop that qWaitFor keeps running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->harvest_browser_open() && !frame->spider->harvesting(); }, 10000));
    // A short pause before the box is read; no further _poll_log_queue call comes after stop.
    QTest::qWait(250);
    const QString log = frame->log_box()->toPlainText();
    for (const char* line : {"开始启动浏览器", "打开链接: ", "暂停, 等待滞留任务处理完毕, 请耐心等待", "恢复浏览器", "等待退出浏览器", "退出浏览器"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    // The first scripted call is a get of the selected planet link.
    EXPECT_EQ(browser->calls().front(), "get " + config().web_origin + "/group/51122414412554");
    // Restores shared configuration with literal values rather than saved copies.
    config().edit_setting([](Setting& s) {
        s.time_login_wait = 15;
        s.time_wait_scratch = 3;
    });
    config().idle_sleep_second = 10;
}

}  // namespace
}  // namespace tobrask

#include "support/fixture_server.h"

namespace tobrask {
namespace {
namespace fs = std::filesystem;

// The screen drives a real harvest of the fixture planet in Chromium, from "打开星球" to "退出下载".
TEST(DownloadScreenWithBrowser, HarvestsTheFixturePlanetWithItsLogInTheBox) {
    // This test has no fixture, so it clears the collections itself.
    test::clear_collections();
    test::FixtureServer server;
    test::ScopedWorkspace workspace;
    test::RecordingPrompter prompter;
    // Saved before any edit, so the end of the test can put them back.
    const Setting saved = config().setting();
    const std::string web = config().web_origin, api = config().api_origin;
    // Both origins point at the fixture server, so the harvest never leaves the machine.
    config().web_origin = config().api_origin = "http://127.0.0.1:" + std::to_string(server.port());
    config().edit_setting([](Setting& s) {
        s.time_login_wait = 1;
        s.time_wait_scratch = 1;
        // Skipping file downloads keeps the run to topic data only.
        s.skip_download_files = true;
    });
    config().idle_sleep_second = 1;
    config().general_sleep_second = 1;
    fs::create_directories(config().chrome_dir());
    // The frame's Chromium path is made a link to /usr/bin/chromium, so that binary must exist on
    // the machine.
    fs::create_symlink("/usr/bin/chromium", config().chrome_binary());
    repository::add_planet_link(PlanetLink::make("示例星球", config().web_origin + "/group/51122414412554"));
    {
        QWidget window;
        // No factory is passed, so the frame launches a real browser.
        auto* frame = new DownloadFrame(&window);
        frame->setGeometry(0, 0, 660, 600);
        window.show();
        frame->findChild<QPushButton*>(QStringLiteral("openPlanetButton"))->click();
        // Waits up to 90 s for the harvest to report that nothing is left to download.
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame->log_box()->toPlainText().contains(QStringLiteral("没有更多内容需要下载")); }, 90000));
        test::save_screenshot(frame, QStringLiteral("download-frame-harvesting"));
        frame->findChild<QPushButton*>(QStringLiteral("stopDownloadButton"))->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame->log_box()->toPlainText().contains(QStringLiteral(" - INFO  - 退出浏览器")); }, 20000));
        const QString log = frame->log_box()->toPlainText();
        // The fixture planet yields 20 saved records and no duplicates, and 41 talks in total once
        // the harvest ends.
        EXPECT_TRUE(log.contains(QStringLiteral("成功保存了20条数据, 其中有0条重复")));
        EXPECT_TRUE(log.contains(QStringLiteral("发现置顶帖的附件 ['a.pdf', 'b.zip']")));
        EXPECT_EQ(repository::count_talk({}), 41);
    }
    config().set_setting(saved);
    config().web_origin = web;
    config().api_origin = api;
    config().idle_sleep_second = 10;
    config().general_sleep_second = 3;
}

}  // namespace
}  // namespace tobrask
