#include <gtest/gtest.h>

#include <unistd.h>

#include "config/config.h"
#include "support/temp_dir.h"

namespace tobrask {
namespace {

TEST(ConfigPaths, EveryDerivedPathFollowsTheWorkspace) {
    Config cfg("/home/u");
    cfg.app_dir = "/opt/tobrask";
    struct Row { std::filesystem::path (Config::*get)() const; const char* under_old; const char* under_new; };
    const Row rows[] = {
        {&Config::log_dir, "/home/u/tobrask/log", "/data/ws/log"},
        {&Config::log_file, "/home/u/tobrask/log/app.log", "/data/ws/log/app.log"},
        {&Config::db_log_file, "/home/u/tobrask/log/db.log", "/data/ws/log/db.log"},
        {&Config::data_dir, "/home/u/tobrask/data", "/data/ws/data"},
        {&Config::browser_cache_dir, "/home/u/tobrask/data/cache", "/data/ws/data/cache"},
        {&Config::download_dir, "/home/u/tobrask/data/download", "/data/ws/data/download"},
        {&Config::images_dir, "/home/u/tobrask/data/download/images", "/data/ws/data/download/images"},
        {&Config::db_dir, "/home/u/tobrask/data/mongo", "/data/ws/data/mongo"},
        {&Config::export_dir, "/home/u/tobrask/data/export", "/data/ws/data/export"},
        {&Config::chrome_dir, "/home/u/tobrask/chrome-linux64", "/data/ws/chrome-linux64"},
        {&Config::chrome_binary, "/home/u/tobrask/chrome-linux64/chrome", "/data/ws/chrome-linux64/chrome"},
        {&Config::chrome_driver, "/opt/tobrask/bin/chromedriver", "/opt/tobrask/bin/chromedriver"},
        {&Config::setting_file, "/home/u/.tobrask/setting.json", "/home/u/.tobrask/setting.json"},
        {&Config::old_setting_file, "/home/u/.tobrask.json", "/home/u/.tobrask.json"},
    };
    for (const Row& row : rows) EXPECT_EQ((cfg.*row.get)(), row.under_old);
    cfg.edit_setting([](Setting& s) { s.workspace = "/data/ws"; });
    for (const Row& row : rows) EXPECT_EQ((cfg.*row.get)(), row.under_new);
}

TEST(ConfigPaths, TheWorkspaceBrowserComesBeforeTheSystemChromium) {
    test::TempDir home;
    Config cfg(home.path());
    if (::access("/usr/bin/chromium", X_OK) == 0) {
        EXPECT_EQ(cfg.browser_program(), "/usr/bin/chromium");
    }
    std::filesystem::create_directories(cfg.chrome_dir());
    test::write_file(cfg.chrome_binary(), "");
    EXPECT_EQ(cfg.browser_program(), cfg.chrome_binary());
}

TEST(ConfigPaths, ServiceAddressesComeFromTheOrigins) {
    Config cfg("/home/u");
    EXPECT_EQ(cfg.api_url(), "https://api.zsxq.com/");
    EXPECT_EQ(cfg.group_api_url(), "https://api.zsxq.com/v2/groups/");
    EXPECT_EQ(cfg.sticky_api_url(), R"(https://api\.zsxq\.com/v2/groups/\d+/topics/sticky)");
    EXPECT_EQ(cfg.topic_api_url(), R"(https://api\.zsxq\.com/v2/(groups|hashtags)/\d+/topics\?)");
    EXPECT_EQ(cfg.topic_url(), "https://wx.zsxq.com/dweb2/index/topic_detail");
    cfg.app_dir = "/opt/tobrask";
    EXPECT_EQ(cfg.quick_start_page(), "file:///opt/tobrask/resource/manual/index.html");
    EXPECT_EQ(cfg.setting_help_page(), "file:///opt/tobrask/resource/manual/usage.html#%E8%AE%BE%E7%BD%AE");
    EXPECT_EQ(cfg.send_log_url(), "https://tobrask.example/api/log/");
    cfg.web_origin = "http://127.0.0.1:8123";
    EXPECT_EQ(cfg.topic_url(), "http://127.0.0.1:8123/dweb2/index/topic_detail");
}

TEST(ConfigPaths, ConnectionAddressPercentEncodesThePassword) {
    Config cfg("/home/u");
    cfg.set_db_password("a b:c@d%e");
    EXPECT_EQ(cfg.db_uri(), "mongodb://zsxq:a%20b%3Ac%40d%25e@127.0.0.1:27018/zsxq?authSource=zsxq");
}

}  // namespace
}  // namespace tobrask
