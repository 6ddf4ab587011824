// The database password and the connection address never reach a log file or a message box: a whole
// start of the application, a harvest of the fixture planet from the download screen, and a database
// login with a wrong password from the search screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <curl/curl.h>

#include "app/recording_prompter.h"
#include "config/config.h"
#include "frame/download_frame.h"
#include "frame/planet_links_frame.h"
#include "frame/search_frame.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "store/mongo_client.h"
#include "store/repository.h"
#include "support/database.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"
#include "widget/logbox.h"

namespace tobrask {
namespace {

namespace fs = std::filesystem;

std::string percent_encoded(const std::string& text) {
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
}

TEST(Secrets, NeverInALogFileOrAMessageBox) {
    test::FixtureServer server;
    test::TempDir workspace;
    test::RecordingPrompter prompter;
    const Setting saved = config().setting();
    const int saved_port = config().db_port;
    const std::string web = config().web_origin, api = config().api_origin, password = config().db_password();
    config().edit_setting([&](Setting& s) {
        s.workspace = workspace.path();
        s.time_login_wait = 1;
        s.time_wait_scratch = 1;
        s.skip_download_files = true;
    });
    config().db_port = test::free_port();
    config().web_origin = config().api_origin = "http://127.0.0.1:" + std::to_string(server.port());
    config().idle_sleep_second = config().general_sleep_second = 1;
    fs::create_directories(config().chrome_dir());
    fs::create_symlink("/usr/bin/chromium", config().chrome_binary());
    const std::string uri = config().db_uri();
    reconnect();

    bool harvested = false, login_refused = false;
    // The steps run inside the application's event loop, which on_window_ready comes before.
    run_application(*qApp, {.on_window_ready = [&](App& window) { QTimer::singleShot(0, &window, [&] {
        App& app = window;
        repository::add_planet_link(PlanetLink::make("示例星球", config().web_origin + "/group/51122414412554"));
        auto* download = static_cast<DownloadFrame*>(app.screen("download"));
        download->links()->refresh_options();
        download->findChild<QPushButton*>(QStringLiteral("openPlanetButton"))->click();
        harvested = QTest::qWaitFor([&] { return download->log_box()->toPlainText().contains(QStringLiteral("没有更多内容需要下载")); }, 90000);
        download->findChild<QPushButton*>(QStringLiteral("stopDownloadButton"))->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return download->log_box()->toPlainText().contains(QStringLiteral(" - INFO  - 退出浏览器")); }, 20000));

        // A login with a wrong password: the search screen says the search failed.
        config().set_db_password("not-" + password);
        config().db_server_selection_timeout_ms = 2000;
        reconnect();
        app.button("search")->click();
        static_cast<SearchFrame*>(app.screen("search"))->_on_search();
        login_refused = QTest::qWaitFor([&] { return !prompter.boxes.empty(); }, 15000) && prompter.boxes.back().text.startsWith(QStringLiteral("搜索失败: "));
        config().set_db_password(password);
        config().db_server_selection_timeout_ms = 0;
        reconnect();
        app.on_quit();
    }); }});
    EXPECT_TRUE(harvested);
    EXPECT_TRUE(login_refused);

    const std::vector<std::string> secrets = {password, percent_encoded(password), uri};
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(config().log_dir())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string text = test::read_file(entry.path());
        for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << entry.path();
    }
    EXPECT_GE(files, 2);  // app.log and db.log at least
    EXPECT_FALSE(prompter.boxes.empty());
    for (const auto& box : prompter.boxes)
        for (const auto& secret : secrets)
            EXPECT_FALSE(box.text.contains(QString::fromStdString(secret))) << box.text.toStdString();

    config().set_setting(saved);
    config().db_port = saved_port;
    config().web_origin = web;
    config().api_origin = api;
    config().idle_sleep_second = 10;
    config().general_sleep_second = 3;
    reconnect();
}

}  // namespace
}  // namespace tobrask
