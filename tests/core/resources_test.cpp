#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "log/log.h"
#include "support/temp_dir.h"
#include "utils/resources.h"
#include "utils/system_open.h"

namespace tobrask {
namespace {

using test::read_file;

TEST(Resources, PathsAreUnderTheApplicationDirectory) {
    const auto app = config().app_dir;
    EXPECT_EQ(open_builtin_font("SimSun.ttf"), app / "resource" / "font" / "SimSun.ttf");
    EXPECT_EQ(open_builtin_font("absent.ttf"), app / "resource" / "font" / "absent.ttf");
    EXPECT_EQ(not_found_image_path(), app / "resource" / "img" / "not-found-image.jpg");
}

TEST(Resources, TheDocumentFontIsASingleFaceTrueTypeFileWithChineseGlyphs) {
    const std::string font = read_file(open_builtin_font("SimSun.ttf"));
    ASSERT_GT(font.size(), 1'000'000u);
    EXPECT_EQ(font.substr(0, 4), std::string("\x00\x01\x00\x00", 4));  // TrueType outlines, not a collection
    // The face's name table carries its family name in UTF-16BE.
    const std::string family("\0A\0R\0 \0P\0L\0 \0U\0M\0i\0n\0g\0 \0C\0N", 28);
    EXPECT_NE(font.find(family), std::string::npos);
}

TEST(ExploreImage, MissingFileLogsOneErrorAndOpensNothing) {
    test::TempDir dir;
    setup_logging(dir / "app.log");
    explore_image(dir / "absent.jpg");
    close_logging();
    const std::string log = read_file(dir / "app.log");
    EXPECT_THAT(log, ::testing::EndsWith(" - ERROR  - Image file not found: " + (dir / "absent.jpg").string() + "\n"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

}  // namespace
}  // namespace tobrask
