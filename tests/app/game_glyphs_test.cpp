/*
 * Compares the characters GameGlyphs lists with sample game texts, then builds a real font atlas
 * from that list and checks its sizes, glyphs and area. The atlas part needs a GUI font on the
 * machine and is skipped without one.
 */
#include "app/game_glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "platform/core/capture_log_sink.h"
#include "platform/core/log.h"
#include "platform/ui/ui_fonts.h"
#include "tests/support/code_points.h"

namespace arena {
namespace {

using testing_support::CodePoints;

TEST(GameGlyphsTest, HoldsEveryCharacterOfTheGameTextsOnceAndNoAscii) {
    const std::u32string glyphs = CodePoints(GameGlyphs());
    for (const char* text : {"最高分:", "请输入主机ip", "第", "关", "敌人", "分数:", "玩家 ", "      总得分 "}) {
        for (char32_t c : CodePoints(text)) {
            if (c < 0x80) continue;
            EXPECT_NE(glyphs.find(c), std::u32string::npos) << text;
        }
    }
    const std::set<char32_t> unique(glyphs.begin(), glyphs.end());
    // Equal sizes mean no duplicates. The set is ordered, so its first element is the smallest,
    // and that one being above 0x7F rules out ASCII.
    EXPECT_EQ(unique.size(), glyphs.size());
    EXPECT_TRUE(std::is_sorted(glyphs.begin(), glyphs.end()));
    EXPECT_GT(*unique.begin(), 0x7Fu);
}

class GameFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(UiFonts::Resolve({}))) GTEST_SKIP() << "no GUI font at " << UiFonts::Resolve({});
        // Attached before a test body builds its fonts, so errors logged while loading are counted
        // too.
        log.AddSink(capture);
    }
    Log log;
    std::shared_ptr<CaptureLogSink> capture = std::make_shared<CaptureLogSink>();
};

TEST_F(GameFontTest, AtlasHoldsTheGameGlyphsOnlyAndStaysSmall) {
    ImFontAtlas atlas;
    const UiFonts fonts(atlas, {}, GameGlyphs(), log);
    ASSERT_TRUE(fonts.HasCjk());
    ImFont* font = fonts.Pick(30.0f);
    // Pick goes up to a larger size: 30 gets the 40 font and 12 gets the 20 one.
    EXPECT_FLOAT_EQ(font->FontSize, 40.0f);
    EXPECT_FLOAT_EQ(fonts.Pick(12.0f)->FontSize, 20.0f);
    for (char32_t c : CodePoints("最高分第关敌人请输入")) {
        // FindGlyph would return the fallback glyph for a missing character; this variant returns
        // null.
        EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
    }
    EXPECT_NE(font->FindGlyphNoFallback('A'), nullptr);
    EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(0x946B)), nullptr);  // not a game text
    // ASCII and a few hundred glyphs at two sizes, far from a full CJK atlas.
    EXPECT_LE(fonts.AtlasWidth() * fonts.AtlasHeight(), 2048 * 1024);
    std::printf("font atlas %dx%d, %d glyphs\n", fonts.AtlasWidth(), fonts.AtlasHeight(), fonts.GlyphCount());
    EXPECT_EQ(capture->Count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace arena
