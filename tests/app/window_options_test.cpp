/*
 * Runs words through the command line parser to test the render scale option. Accepted values end
 * up in renderScale, and refused ones give code 2 with a message on standard error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/app/command_line_words.h"

namespace arena {
namespace {

using testing::Parse;

TEST(WindowOptions, RenderScaleIsTakenFromAQuarterToOne) {
    const struct {
        std::vector<std::string> words;
        std::optional<double> scale;
    } cases[] = {
        {{}, std::nullopt},
        {{"--render-scale", "0.5"}, 0.5},
        {{"--render-scale", "0.25"}, 0.25},
        {{"--render-scale=1"}, 1.0},
    };
    for (const auto& testCase : cases) {
        CommandLine options;
        // No value from Parse means the launch goes on; a number is the code to stop with.
        ASSERT_EQ(Parse(options, testCase.words), std::nullopt) << ::testing::PrintToString(testCase.words);
        EXPECT_EQ(options.renderScale, testCase.scale) << ::testing::PrintToString(testCase.words);
    }
}

TEST(WindowOptions, ABadRenderScaleStopsTheLaunchNamingTheOption) {
    for (const char* value : {"0.2", "1.5", "0", "-0.5", "half", ""}) {
        CommandLine options;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Parse(options, {"--render-scale", value}), 2) << value;
        // Fetching the text also ends the capture, which must happen before the next round starts
        // another.
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("--render-scale"), std::string::npos) << value;
    }
}

}  // namespace
}  // namespace arena
