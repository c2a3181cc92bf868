/*
 * Writes a tiny picture into a temporary folder and checks its name and file signature, then
 * checks which folder is used when the environment names one.
 */
#include "platform/render/screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

namespace arena {
namespace {

TEST(ScreenshotTest, WritesAPngUnderADatedName) {
    // The process id keeps parallel runs apart.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("arena-shots-" + std::to_string(::getpid())) / "nested";
    const std::filesystem::path path = Screenshot::NextPath(folder, "arena");
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(R"(arena-\d{8}-\d{6}-\d{3}\.png)")));

    FrameImage image{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
    ASSERT_TRUE(Screenshot::WritePng(path, image));
    std::ifstream file(path, std::ios::binary);
    char signature[8] = {};
    file.read(signature, 8);
    // A PNG file starts with the byte 0x89, followed by these three letters.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    // An image without pixels is refused.
    EXPECT_FALSE(Screenshot::WritePng(folder / "empty.png", FrameImage{}));
    std::filesystem::remove_all(folder.parent_path());
}

TEST(ScreenshotTest, PicturesFolderFromTheEnvironment) {
    ::setenv("XDG_PICTURES_DIR", "/tmp/arena-pictures", 1);
    // The name passed in is not appended to the folder.
    EXPECT_EQ(Screenshot::DefaultDirectory("arena"), std::filesystem::path("/tmp/arena-pictures"));
    ::unsetenv("XDG_PICTURES_DIR");
}

}  // namespace
}  // namespace arena
