// Test entry point: the process configuration gets a temporary home and workspace and the build's
// application directory, so no test reads or writes the user's own files.
#include <gtest/gtest.h>

#include "config/config.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    tobrask::test::TempDir home;
    tobrask::Config& cfg = tobrask::config();
    cfg.home = home.path();
    cfg.setting_dir = home.path() / ".tobrask";
    cfg.app_dir = TOBRASK_TEST_APP_DIR;
    cfg.edit_setting([&](tobrask::Setting& s) { s.workspace = home.path() / "tobrask"; });
    return RUN_ALL_TESTS();
}
