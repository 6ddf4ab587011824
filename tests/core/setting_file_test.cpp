#include <gtest/gtest.h>

#include "config/config.h"
#include "support/temp_dir.h"

namespace tobrask {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

std::string expected_file(const std::string& workspace, int font_size = 12, const std::string& types = "[]") {
    return "{\n"
           "  \"workspace\": \"" + workspace + "\",\n"
           "  \"text_font_size\": " + std::to_string(font_size) + ",\n"
           "  \"time_login_wait\": 15,\n"
           "  \"allow_download_duplicates\": false,\n"
           "  \"skip_download_files\": false,\n"
           "  \"skip_download_images\": false,\n"
           "  \"skip_download_images_in_comments\": true,\n"
           "  \"time_wait_scratch\": 3,\n"
           "  \"allow_automatic_download\": true,\n"
           "  \"enable_automatic_refresh_latest\": false,\n"
           "  \"threshold_automatic_refresh_latest\": 20,\n"
           "  \"sift_file_types\": " + types + ",\n"
           "  \"stop_after_duplicate_count\": 0\n"
           "}";
}

TEST(SettingFile, DefaultsOfHomeUAreWrittenByteForByte) {
    Config cfg("/home/u");
    EXPECT_EQ(render_setting_file(cfg.setting()), expected_file("/home/u/tobrask"));
}

TEST(SettingFile, ListsAndNonAsciiAreWrittenAsTheLayoutSays) {
    Setting s = Setting::defaults("/home/u");
    s.workspace = "/home/u/资料 \"备份\"";
    s.sift_file_types = {".pdf", ".docx"};
    EXPECT_EQ(render_setting_file(s), expected_file("/home/u/资料 \\\"备份\\\"", 12,
                                                    "[\n    \".pdf\",\n    \".docx\"\n  ]"));
}

struct LoadCase {
    const char* name;
    const char* new_file;  // content of ~/.tobrask/setting.json, or null
    const char* old_file;  // content of ~/.tobrask.json, or null
    int font_size;
    std::vector<std::string> types;
    bool moved_aside;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadSetting : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadSetting, ReadsTheRightFileAndSavesAllThirteenKeys) {
    const LoadCase& c = GetParam();
    TempDir home;
    Config cfg(home.path());
    std::filesystem::create_directories(cfg.setting_dir);
    if (c.new_file) write_file(cfg.setting_file(), c.new_file);
    if (c.old_file) write_file(cfg.old_setting_file(), c.old_file);

    load_setting(cfg);
    EXPECT_EQ(cfg.setting().text_font_size, c.font_size);
    EXPECT_EQ(cfg.setting().sift_file_types, c.types);
    EXPECT_EQ(std::filesystem::exists(cfg.setting_file().string() + ".broken"), c.moved_aside);

    save_setting(cfg);
    std::string types = "[]";
    if (!c.types.empty()) {
        types = "[\n";
        for (size_t i = 0; i < c.types.size(); ++i)
            types += "    \"" + c.types[i] + "\"" + (i + 1 < c.types.size() ? ",\n" : "\n");
        types += "  ]";
    }
    EXPECT_EQ(read_file(cfg.setting_file()), expected_file((home.path() / "tobrask").string(), c.font_size, types));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadSetting,
    ::testing::Values(
        LoadCase{"only_font_size", R"({"text_font_size": 14})", nullptr, 14, {}, false},
        LoadCase{"unknown_key_dropped", R"({"text_font_size": 13, "colour": "blue"})", nullptr, 13, {}, false},
        LoadCase{"both_files_new_wins", R"({"text_font_size": 16})", R"({"text_font_size": 9})", 16, {}, false},
        LoadCase{"old_file_when_new_missing", nullptr, R"({"text_font_size": 9})", 9, {}, false},
        LoadCase{"number_as_text", R"({"text_font_size": " 15 "})", nullptr, 15, {}, false},
        LoadCase{"list_kept_in_order", R"({"sift_file_types": [".pdf", ".zip"]})", nullptr, 12, {".pdf", ".zip"},
                 false},
        LoadCase{"not_json", R"({"text_font_size": 14)", nullptr, 12, {}, true},
        LoadCase{"wrong_type", R"({"text_font_size": true})", nullptr, 12, {}, true},
        LoadCase{"huge_number", R"({"text_font_size": 99999999999999999999})", nullptr, 12, {}, true},
        LoadCase{"list_of_numbers", R"({"sift_file_types": [1]})", nullptr, 12, {}, true},
        LoadCase{"not_an_object", R"([1, 2])", nullptr, 12, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingFile, BrokenFileKeepsItsContentAside) {
    TempDir home;
    Config cfg(home.path());
    write_file(cfg.setting_file(), "{broken");
    load_setting(cfg);
    EXPECT_EQ(read_file(cfg.setting_file().string() + ".broken"), "{broken");
    EXPECT_FALSE(std::filesystem::exists(cfg.setting_file()));
    EXPECT_EQ(cfg.setting(), Setting::defaults(home.path()));
}

// Files no one should write but someone might: each is set aside and the defaults apply.
TEST(SettingFile, HostileFilesFallBackToTheDefaults) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"number beyond 64 bits", R"({"text_font_size": 1e400})"},
        {"number beyond int", R"({"time_login_wait": 9223372036854775807})"},
        {"unsigned beyond int", R"({"time_wait_scratch": 18446744073709551615})"},
        {"huge text number", R"({"text_font_size": "99999999999999999999999"})"},
        {"object for a number", R"({"text_font_size": {"size": 12}})"},
        {"list for a path", R"({"workspace": ["/tmp"]})"},
        {"number for a switch", R"({"skip_download_files": 2})"},
        {"list of lists", R"({"sift_file_types": [[".pdf"]]})"},
        {"deep nesting", "{\"sift_file_types\": " + deep + "}"},
        {"NUL inside a path", R"({"workspace": "/tmp\u0000x"})"},
        {"not text", std::string("\xff\xfe{\x00}", 5)},
    };
    for (const auto& c : cases) {
        TempDir home;
        Config cfg(home.path());
        write_file(cfg.setting_file(), c.text);
        EXPECT_NO_THROW(new_config(cfg)) << c.name;
        EXPECT_EQ(cfg.setting(), Setting::defaults(home.path())) << c.name;
        EXPECT_TRUE(std::filesystem::exists(cfg.setting_file().string() + ".broken")) << c.name;
    }
}

TEST(SettingFile, NoFileKeepsDefaultsAndWritesNothing) {
    TempDir home;
    Config cfg(home.path());
    new_config(cfg);
    EXPECT_EQ(cfg.setting(), Setting::defaults(home.path()));
    EXPECT_FALSE(std::filesystem::exists(cfg.setting_file()));
    EXPECT_TRUE(std::filesystem::is_directory(cfg.log_dir()));
}

TEST(SettingFile, SaveFailureReachesTheCaller) {
    TempDir home;
    Config cfg(home.path());  // the settings directory does not exist
    EXPECT_THROW(save_setting(cfg), std::runtime_error);
}

TEST(DbPassword, FileReadableOnlyByTheUserOverridesTheBuiltInValue) {
    TempDir home;
    Config cfg(home.path());
    const std::string built_in = cfg.db_password();
    ASSERT_EQ(built_in.size(), 16u);
    write_file(cfg.db_password_file(), "p@ss/word+1\n");

    std::filesystem::permissions(cfg.db_password_file(), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write);
    new_config(cfg);
    EXPECT_EQ(cfg.db_password(), "p@ss/word+1");
    EXPECT_EQ(cfg.db_uri(), "mongodb://zsxq:p%40ss%2Fword%2B1@127.0.0.1:27018/zsxq?authSource=zsxq");

    Config other(home.path());
    std::filesystem::permissions(cfg.db_password_file(), std::filesystem::perms::group_read,
                                 std::filesystem::perm_options::add);
    new_config(other);
    EXPECT_EQ(other.db_password(), built_in);
}

TEST(DbPort, TheEnvironmentMayMoveTheServerToAnotherPort) {
    TempDir home;
    const struct {
        const char* value;
        int port;
    } cases[] = {{"27999", 27999}, {"", 27018}, {"0", 27018}, {"65536", 27018}, {"12ab", 27018}, {"-5", 27018}};
    for (const auto& c : cases) {
        ::setenv("TOBRASK_DB_PORT", c.value, 1);
        Config cfg(home.path());
        new_config(cfg);
        EXPECT_EQ(cfg.db_port, c.port) << c.value;
    }
    ::unsetenv("TOBRASK_DB_PORT");
}

}  // namespace
}  // namespace tobrask
