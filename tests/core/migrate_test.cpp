#include <gtest/gtest.h>

#include "config/migrate.h"
#include "support/temp_dir.h"

namespace tobrask {
namespace {

TEST(Migrate, MovesTheOldSettingsFileOnlyWhenTheNewOneIsMissing) {
    struct Case { const char* name; bool old_file; bool new_file; const char* expected_new; bool old_left; };
    const Case cases[] = {
        {"old only", true, false, "old", false},
        {"both", true, true, "new", true},
        {"neither", false, false, nullptr, false},
    };
    for (const auto& c : cases) {
        test::TempDir home;
        Config cfg(home.path());
        if (c.old_file) test::write_file(cfg.old_setting_file(), "old");
        if (c.new_file) test::write_file(cfg.setting_file(), "new");
        test::write_file(cfg.workspace() / ".log", "x");
        test::write_file(cfg.workspace() / ".db.log", "x");
        test::write_file(cfg.workspace() / "keep.log", "x");
        migrate(cfg);
        EXPECT_TRUE(std::filesystem::is_directory(cfg.setting_dir)) << c.name;
        if (c.expected_new) EXPECT_EQ(test::read_file(cfg.setting_file()), c.expected_new) << c.name;
        else EXPECT_FALSE(std::filesystem::exists(cfg.setting_file())) << c.name;
        EXPECT_EQ(std::filesystem::exists(cfg.old_setting_file()), c.old_left) << c.name;
        EXPECT_FALSE(std::filesystem::exists(cfg.workspace() / ".log"));
        EXPECT_FALSE(std::filesystem::exists(cfg.workspace() / ".db.log"));
        EXPECT_TRUE(std::filesystem::exists(cfg.workspace() / "keep.log"));
    }
}

}  // namespace
}  // namespace tobrask
