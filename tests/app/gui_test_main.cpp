// GUI test entry point: a QApplication on the offscreen platform and a temporary configuration.
#include <QApplication>

#include <gtest/gtest.h>

#include "config/config.h"
#include "support/database.h"
#include "support/temp_dir.h"
#include "ui/theme.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    tobrask::test::TempDir home;
    tobrask::test::use_temporary_home(home.path(), TOBRASK_TEST_APP_DIR);
    tobrask::apply_light_theme(app);
    ::testing::AddGlobalTestEnvironment(new tobrask::test::DatabaseEnvironment);
    return RUN_ALL_TESTS();
}
