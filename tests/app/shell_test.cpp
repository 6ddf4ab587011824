#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/recording_prompter.h"
#include "config/config.h"
#include "shell/main_window.h"
#include "shell/splash_screen.h"
#include "shell/startup.h"
#include "store/mongo_client.h"
#include "support/database.h"
#include "support/temp_dir.h"

namespace tobrask {
namespace {

std::vector<std::string> visible_screens(const App& app) {
    std::vector<std::string> out;
    for (const char* key : {"download", "search", "export", "setting", "help"})
        if (app.screen(key)->isVisible()) out.push_back(key);
    return out;
}

TEST(MainWindow, BuildsBehindTheSplashInOrderAndShowsDownload) {
    std::vector<double> progress;
    App app([&](double f) { progress.push_back(f); });
    EXPECT_EQ(progress, (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.6, 0.7, 1.0}));
    EXPECT_EQ(app.windowTitle(), QStringLiteral("Tobrask"));
    EXPECT_TRUE(app.isVisible());
    EXPECT_EQ(app.selected(), "download");
    EXPECT_EQ(visible_screens(app), std::vector<std::string>{"download"});
    EXPECT_EQ(app.button("download")->text(), QStringLiteral("下载"));
    EXPECT_EQ(app.button("help")->text(), QStringLiteral("帮助"));
    test::save_screenshot(&app, QStringLiteral("main-window"));
}

TEST(MainWindow, WidthIsFixedAndHeightMayGrowToTheScreen) {
    App app;
    EXPECT_EQ(app.size(), QSize(800, 600));
    EXPECT_EQ(app.minimumSize(), QSize(800, 600));
    EXPECT_EQ(app.maximumWidth(), 800);
    EXPECT_EQ(app.maximumHeight(), std::max(600, QGuiApplication::primaryScreen()->geometry().height()));
    app.resize(1000, 700);
    EXPECT_EQ(app.width(), 800);
}

TEST(MainWindow, NavigationShowsOneScreenAndKeepsWhatWasTyped) {
    App app;
    auto* entry = new QLineEdit(app.screen("search"));
    app.button("search")->click();
    entry->setText(QStringLiteral("读书笔记"));
    EXPECT_EQ(visible_screens(app), std::vector<std::string>{"search"});
    EXPECT_THAT(app.button("search")->styleSheet().toStdString(), ::testing::HasSubstr("#bfbfbf"));
    EXPECT_THAT(app.button("download")->styleSheet().toStdString(), ::testing::HasSubstr("transparent"));
    for (const char* key : {"export", "setting", "help", "download"}) {
        app.button(key)->click();
        EXPECT_EQ(visible_screens(app), std::vector<std::string>{key});
    }
    app.button("search")->click();
    EXPECT_EQ(entry->text(), QStringLiteral("读书笔记"));
    app._select_frame_by_name("nowhere");
    EXPECT_TRUE(visible_screens(app).empty());
    EXPECT_EQ(app.selected(), "");
}

TEST(SplashScreen, IsABorderless400By150WindowWithItsText) {
    QWidget owner;
    SplashScreen splash(&owner, QStringLiteral("正在启动..."));
    EXPECT_EQ(splash.size(), QSize(400, 150));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    splash.update_progress(0.6);
    EXPECT_DOUBLE_EQ(splash.progress(), 0.6);
    splash.show();
    test::save_screenshot(&splash, QStringLiteral("splash"));
}

// The whole start sequence against a real server on a free port.
class StartSequence : public ::testing::Test {
protected:
    void SetUp() override {
        previous_workspace = config().workspace();
        previous_port = config().db_port;
        config().edit_setting([&](Setting& s) { s.workspace = workspace.path(); });
        config().db_port = test::free_port();
    }
    void TearDown() override {
        // Back to the suite's own server.
        config().edit_setting([&](Setting& s) { s.workspace = previous_workspace; });
        config().db_port = previous_port;
        reconnect();
    }
    int previous_port = 0;
    test::TempDir workspace;
    std::filesystem::path previous_workspace;
    test::RecordingPrompter prompter;
};

TEST_F(StartSequence, PortTakenShowsOneErrorBoxAndNoMainWindow) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(config().db_port));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    bool window_shown = false;
    const int status = run_application(*qApp, {.on_window_ready = [&](App&) { window_shown = true; }});
    ::close(fd);
    EXPECT_FALSE(window_shown);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].kind, QStringLiteral("error"));
    EXPECT_EQ(prompter.boxes[0].title, QStringLiteral("错误"));
    EXPECT_EQ(prompter.boxes[0].text, QStringLiteral("数据库错误: 数据库端口已被占用, 请重启电脑或关闭mongod进程后重试。"));
    EXPECT_EQ(status, 0);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<App*>(w) && w->isVisible());
}

// The title bar's close (QWidget::close) ends the application like the quit path does.
TEST_F(StartSequence, StartsTheServerShowsTheWindowAndStopsTheServerAtClose) {
    test::write_file(workspace / ".log", "old");
    std::string title;
    const int status = run_application(*qApp, {.on_window_ready = [&](App& app) {
        title = app.windowTitle().toStdString();
        QTimer::singleShot(0, &app, [&app] { app.close(); });
    }});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(title, "Tobrask");
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(workspace / ".log"));
    const std::string log = test::read_file(workspace / "log" / "app.log");
    EXPECT_THAT(log, ::testing::HasSubstr("正在启动数据库"));
    EXPECT_THAT(log, ::testing::HasSubstr("数据库已停止"));
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr(config().db_password())));
}

}  // namespace
}  // namespace tobrask
