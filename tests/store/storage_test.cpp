/*
 * Tests Image's picture paths and BaseStorage's file operations inside a temporary workspace that
 * ScopedWorkspace creates anew for each test. Picture files are placed at
 * data/download/images/<image_id>/<size>.<type> under the workspace, and the fixture's images()
 * helper gives that folder. BaseStorage is checked for folder creation, replacement of existing
 * files, ordered lookup of the best saved size, and errors reaching the caller.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "errors.h"
#include "store/storage.h"
#include "support/temp_dir.h"

namespace tobrask {
namespace {

using json = nlohmann::ordered_json;
using test::read_file;

class PictureFiles : public ::testing::Test {
protected:
    std::filesystem::path images() const { return workspace / "data" / "download" / "images"; }

    test::ScopedWorkspace workspace;
    BaseStorage storage;
};

// from_dict reads image_id, type and each size's url, ignoring other keys. Missing values become 0
// or empty, which yields the file name thumbnail. with an empty extension.
TEST_F(PictureFiles, FromDictIsLenientAndPathsFollowTheWorkspace) {
    const Image full = Image::from_dict(json::parse(
        R"({"image_id": 123, "type": "jpg", "thumbnail": {"url": "t"}, "large": {"url": "l"}, "original": {"url": "o", "size": 5}})"));
    EXPECT_EQ(full, (Image{123, "t", "l", "o", "jpg"}));
    EXPECT_EQ(full.thumbnail_file(), images() / "123" / "thumbnail.jpg");
    EXPECT_EQ(full.large_file(), images() / "123" / "large.jpg");
    EXPECT_EQ(full.original_file(), images() / "123" / "original.jpg");
    EXPECT_EQ(full.not_found_file(), config().app_dir / "resource" / "img" / "not-found-image.jpg");

    const Image empty = Image::from_dict(json::parse(R"({"thumbnail": {}, "extra": 1})"));
    EXPECT_EQ(empty, (Image{0, "", "", "", ""}));
    EXPECT_EQ(empty.thumbnail_file(), images() / "0" / "thumbnail.");
}

TEST_F(PictureFiles, ATypeThatIsNotAPlainExtensionNeverLeavesThePicturesFolder) {
    // A type containing a path separator, a dot, a backslash, a space or a newline gives an empty
    // extension, while letters and digits such as JPEG2 are kept as written.
    for (const char* type : {"../../../etc/passwd", "/abs", "jpg/../x", "..", "a\\b", "jp g", "x\n"}) {
        Image image{7, "", "", "", type};
        EXPECT_EQ(image.large_file(), images() / "7" / "large.") << type;
    }
    EXPECT_EQ((Image{7, "", "", "", "JPEG2"}).large_file(), images() / "7" / "large.JPEG2");
}

// The lookup tries original, then large, then thumbnail. With none on disk it returns the
// not-found picture by default, or throws FileNotFoundError when the second argument is false.
TEST_F(PictureFiles, FindBestImagePrefersOriginalThenLargeThenThumbnail) {
    const Image image{123, "t", "l", "o", "jpg"};
    EXPECT_EQ(storage.find_best_image(image), image.not_found_file());
    try {
        storage.find_best_image(image, false);
        ADD_FAILURE();
    } catch (const FileNotFoundError& e) {
        EXPECT_STREQ(e.what(), "图片123不存在");
    }
    storage.save_file("t", image.thumbnail_file());
    EXPECT_EQ(storage.find_best_image(image), image.thumbnail_file());
    storage.save_file("l", image.large_file());
    EXPECT_EQ(storage.find_best_image(image, false), image.large_file());
    storage.save_file("o", image.original_file());
    EXPECT_EQ(storage.find_best_image(image), image.original_file());
}

TEST_F(PictureFiles, SaveCreatesTheFolderChainAndReplacesContent) {
    const auto path = workspace / "a" / "b" / "c" / "file.bin";
    // The embedded zero byte shows the full length is written as binary; a second save replaces
    // the content, and missing parent folders are created.
    storage.save_file(std::string("first\0bytes", 11), path);
    EXPECT_EQ(read_file(path), std::string("first\0bytes", 11));
    storage.save_file("second", path);
    EXPECT_EQ(read_file(path), "second");
    EXPECT_TRUE(storage.file_exists(path));
    EXPECT_TRUE(storage.file_exists(workspace / "a"));
    EXPECT_FALSE(storage.file_exists(workspace / "nothing"));
}

// copy_file replaces an existing target and copies the permission bits of the source; a missing
// source throws filesystem_error.
TEST_F(PictureFiles, CopyKeepsContentAndPermissionsAndReplacesTheTarget) {
    const auto source = workspace / "src.jpg";
    storage.save_file("picture", source);
    std::filesystem::permissions(source, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read);
    const auto target = workspace / "export" / "assets" / "1.jpg";
    storage.save_file("old", target);
    storage.copy_file(source, target);
    EXPECT_EQ(read_file(target), "picture");
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::status(source).permissions());
    EXPECT_THROW(storage.copy_file(workspace / "missing.jpg", target), std::filesystem::filesystem_error);
}

TEST_F(PictureFiles, WriteFailuresReachTheCaller) {
    // A regular file cannot serve as a folder, so saving beneath it fails and the exception
    // reaches the caller.
    storage.save_file("x", workspace / "plainfile");
    EXPECT_THROW(storage.save_file("y", workspace / "plainfile" / "child.jpg"), std::exception);
}

}  // namespace
}  // namespace tobrask
