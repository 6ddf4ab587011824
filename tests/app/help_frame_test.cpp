/*
 * Covers log_tail and HelpFrame. log_tail builds the text the help screen uploads, and is tested
 * on files of different sizes and a missing file. The HelpScreen fixture points maker_origin at a
 * local fixture server with a 2-second timeout and restores both afterwards. Its tests read back
 * the terms box, the manual link, and the boxes shown when a send fails or succeeds. The last test
 * posts the same request straight to the fixture and checks the echoed body and header names.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include "app/recording_prompter.h"
#include "config/config.h"
#include "errors.h"
#include "frame/help_frame.h"
#include "harvest/httpclient.h"
#include "log/log_upload.h"
#include "support/database.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"

namespace tobrask {
namespace {

std::string numbered_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// log_tail keeps each line with its own '\n' and joins lines with another '\n', so "a\nb\nc\n"
// becomes "a\n\nb\n\nc\n". From 2500 lines it keeps the last 1000 (1501 to 2500): 1000 line
// endings plus 999 joins.
TEST(LogTail, KeepsTheLastLinesWithTheirEndingsJoinedByLineFeeds) {
    test::TempDir dir;
    test::write_file(dir / "three.log", "a\nb\nc\n");
    EXPECT_EQ(log_tail(dir / "three.log"), "a\n\nb\n\nc\n");
    test::write_file(dir / "many.log", numbered_lines(2500));
    const std::string tail = log_tail(dir / "many.log");
    EXPECT_EQ(tail.rfind("line 1501\n", 0), 0u);
    EXPECT_TRUE(tail.ends_with("line 2500\n"));
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 1000 + 999);
    test::write_file(dir / "empty.log", "");
    EXPECT_EQ(log_tail(dir / "empty.log"), "");
    EXPECT_THROW(log_tail(dir / "absent.log"), FileNotFoundError);
}

class HelpScreen : public ::testing::Test {
protected:
    // Reads the server's port, so the server member must already exist; it is declared before the
    // others and is built first.
    void SetUp() override {
        saved_origin = config().maker_origin;
        config().maker_origin = "http://127.0.0.1:" + std::to_string(server.port());
        config().http_timeout = 2;
        frame = new HelpFrame(&window);
        frame->setGeometry(0, 0, 660, 600);
        window.show();
    }
    // The timeout is restored to a literal 5, not a saved value.
    void TearDown() override {
        config().maker_origin = saved_origin;
        config().http_timeout = 5;
    }
    test::FixtureServer server;
    test::ScopedWorkspace workspace;
    test::RecordingPrompter prompter;
    QWidget window;
    HelpFrame* frame = nullptr;
    std::string saved_origin;
};

TEST_F(HelpScreen, ShowsReadOnlyTermsAndOpensTheManual) {
    EXPECT_TRUE(frame->terms_box()->isReadOnly());
    EXPECT_TRUE(frame->terms_box()->toPlainText().startsWith(QStringLiteral("\n软件使用协议\n\n")));
    frame->findChild<QPushButton*>(QStringLiteral("openManualButton"))->click();
    ASSERT_EQ(prompter.opened_urls.size(), 1u);
    EXPECT_EQ(prompter.opened_urls[0], QString::fromStdString(config().quick_start_page()));
    test::save_screenshot(frame, QStringLiteral("help-frame"));
}

TEST_F(HelpScreen, SendsTheLogOrSaysWhyNot) {
    frame->findChild<QPushButton*>(QStringLiteral("sendLogButton"))->click();
    // Without a log file, the send stops before any request is made.
    EXPECT_EQ(prompter.boxes.back().text, QStringLiteral("日志文件不存在"));

    test::write_file(config().log_file(), "a\nb\nc\n");
    frame->_on_send_log();
    EXPECT_EQ(prompter.boxes.back().title, QStringLiteral("提示"));
    EXPECT_EQ(prompter.boxes.back().text, QStringLiteral("日志发送成功"));

    // A port from free_port, where the send is expected to fail to connect; the error box names
    // the POST and URL.
    config().maker_origin = "http://127.0.0.1:" + std::to_string(test::free_port());
    frame->_on_send_log();
    EXPECT_EQ(prompter.boxes.back().title, QStringLiteral("错误"));
    EXPECT_TRUE(prompter.boxes.back().text.startsWith(QStringLiteral("发送日志失败: 连接失败: POST http://127.0.0.1:")))
        << prompter.boxes.back().text.toStdString();
}

TEST_F(HelpScreen, TheUploadCarriesTheProductTheTailAndTheSixHeaders) {
    test::write_file(config().log_file(), "a\nb\nc\n");
    // The fixture echoes what it received; send the same request the screen sends and read it back.
    const auto echoed = http_post(config().send_log_url(), {{"product", config().app_name}, {"content", log_tail(config().log_file())}});
    EXPECT_EQ(echoed["body"], (nlohmann::json{{"product", "Tobrask"}, {"content", "a\n\nb\n\nc\n"}}));
    std::vector<std::string> names;
    for (const auto& h : echoed["headers"]) names.push_back(h[0]);
    // Checks only that each of the six header names was sent, not their values.
    for (const char* header : {"sec-ch-ua", "Referer", "origin", "sec-ch-ua-mobile", "User-Agent", "sec-ch-ua-platform"})
        EXPECT_THAT(names, ::testing::Contains(header));
}

}  // namespace
}  // namespace tobrask
