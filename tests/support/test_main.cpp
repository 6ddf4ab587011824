// Test entry point: the process configuration gets a temporary home and workspace and the build's
// application directory, so no test reads or writes the user's own files.
#include <gtest/gtest.h>

#include "config/config.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    tobrask::test::TempDir home;
    tobrask::test::use_temporary_home(home.path(), TOBRASK_TEST_APP_DIR);
    return RUN_ALL_TESTS();
}
