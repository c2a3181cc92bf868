/*
 * Builds ImGui font atlases and checks which glyphs they hold, at which sizes, and which errors
 * are logged on the way. Each test owns its atlas, while the fixture supplies the log and a sink
 * that counts lines by level.
 */
#include "platform/ui/ui_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "platform/core/capture_log_sink.h"
#include "platform/core/log.h"
#include "tests/support/code_points.h"

namespace arena {
namespace {

using testing_support::CodePoints;

class UiFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The empty path resolves to the default font. On a machine without it the tests are
        // skipped, not failed.
        if (!std::filesystem::exists(UiFonts::Resolve({}))) GTEST_SKIP() << "no GUI font at " << UiFonts::Resolve({});
        log.AddSink(capture);
    }
    Log log;
    std::shared_ptr<CaptureLogSink> capture = std::make_shared<CaptureLogSink>();
};

// Characters beyond ASCII such as an application's texts use.
constexpr std::string_view kTextGlyphs = "最高分第关敌人请输入";

TEST_F(UiFontsTest, AtlasHoldsTheGivenGlyphsOnlyAndStaysSmall) {
    ImFontAtlas atlas;
    const UiFonts fonts(atlas, {}, kTextGlyphs, log);
    ASSERT_TRUE(fonts.HasCjk());
    ImFont* font = fonts.Pick(30.0f);
    // A request for 30 gets the 40 pixel font and one for 12 the 20 pixel font: these texts are
    // scaled down, not up.
    EXPECT_FLOAT_EQ(font->FontSize, 40.0f);
    EXPECT_FLOAT_EQ(fonts.Pick(12.0f)->FontSize, 20.0f);
    for (char32_t c : CodePoints(kTextGlyphs)) {
        // The lookup without fallback returns null for an absent glyph; FindGlyph would hand back
        // a substitute and hide the gap.
        EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
    }
    EXPECT_NE(font->FindGlyphNoFallback('A'), nullptr);
    EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(0x946B)), nullptr);  // not given
    EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(0x6E38)), nullptr);  // nor this
    // ASCII and a few glyphs at two sizes, far from a full CJK atlas.
    EXPECT_LE(fonts.AtlasWidth() * fonts.AtlasHeight(), 2048 * 1024);
    std::printf("font atlas %dx%d, %d glyphs\n", fonts.AtlasWidth(), fonts.AtlasHeight(), fonts.GlyphCount());
    EXPECT_EQ(capture->Count(LogLevel::Error), 0);
}

TEST_F(UiFontsTest, MissingFontFallsBackToAsciiWithAnErrorLine) {
    ImFontAtlas atlas;
    const UiFonts fonts(atlas, "/nonexistent/font.ttf", kTextGlyphs, log);
    EXPECT_FALSE(fonts.HasCjk());
    EXPECT_NE(fonts.Pick(20.0f)->FindGlyphNoFallback('A'), nullptr);
    EXPECT_EQ(capture->Count(LogLevel::Error), 1);
}

}  // namespace
}  // namespace arena
