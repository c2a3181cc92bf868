/*
 * Checks how rectangles given in 1280 x 720 reference units land on screens of other sizes and
 * shapes. The scale is the smaller of width / 1280 and height / 720; it multiplies offsets and
 * sizes, while anchors are fractions of the real screen. One parameterised test walks a table of
 * cases, and a second test pins the scale alone.
 */
#include "platform/ui/canvas.h"

#include <gtest/gtest.h>

namespace arena {
namespace {

struct CanvasCase {
    const char* what;
    glm::vec2 screen;
    CanvasRect rect;
    GuiRect expected;
};

class CanvasTest : public ::testing::TestWithParam<CanvasCase> {};

TEST_P(CanvasTest, ReferenceRectanglesScaleWithTheScreen) {
    const Canvas canvas(GetParam().screen.x, GetParam().screen.y);
    const GuiRect got = canvas.ToScreen(GetParam().rect);
    EXPECT_FLOAT_EQ(got.x, GetParam().expected.x) << GetParam().what;
    EXPECT_FLOAT_EQ(got.y, GetParam().expected.y) << GetParam().what;
    EXPECT_FLOAT_EQ(got.width, GetParam().expected.width) << GetParam().what;
    EXPECT_FLOAT_EQ(got.height, GetParam().expected.height) << GetParam().what;
}

// Narrow case: the scale is min(640 / 1280, 720 / 720) = 0.5, so y is 720 - 240 * 0.5 = 600.
// Stretched case: the scale is 0.625 and the width adds half the screen to the scaled size, 400 +
// 100 * 0.625 = 462.5. OnReference also centres the reference canvas: at 1920 x 720 the spare 640
// pixels put x at 320 + 100 = 420.
INSTANTIATE_TEST_SUITE_P(
    Screens, CanvasTest,
    ::testing::Values(
        CanvasCase{"reference size", {1280, 720}, CanvasRect::TopLeft({100, 50}, {200, 40}), {100, 50, 200, 40}},
        CanvasCase{"twice the size", {2560, 1440}, CanvasRect::TopLeft({100, 50}, {200, 40}), {200, 100, 400, 80}},
        // Wider than 16:9: the height decides the scale, a right anchor follows the right edge.
        CanvasCase{"wide, anchored right", {1920, 720}, CanvasRect{{1, 0}, {-300, 20}, {280, 40}}, {1620, 20, 280, 40}},
        CanvasCase{"narrow, anchored bottom", {640, 720}, CanvasRect{{0, 1}, {40, -240}, {200, 200}}, {20, 600, 100, 100}},
        CanvasCase{"centred", {1280, 720}, CanvasRect::Centred({0.5f, 0.5f}, {0, 0}, {100, 60}), {590, 330, 100, 60}},
        // Portrait: the reference canvas is 720 x 405 in the middle of the screen.
        CanvasCase{"on the reference, portrait", {720, 1280}, CanvasRect::OnReference({0, 0}, {1280, 720}), {0, 437.5f, 720, 405}},
        CanvasCase{"on the reference, wide", {1920, 720}, CanvasRect::OnReference({100, 50}, {200, 40}), {420, 50, 200, 40}},
        CanvasCase{"the whole screen, portrait", {720, 1280}, CanvasRect::FullScreen(), {0, 0, 720, 1280}},
        CanvasCase{"stretched and sized", {800, 500}, CanvasRect{{0, 0}, {0, 0}, {100, 0}, {0.5f, 1}}, {0, 0, 462.5f, 500}}));

// The tighter side decides: 640 x 1080 gives min(0.5, 1.5) = 0.5.
TEST(CanvasTest, ScaleFitsTheReferenceCanvas) {
    EXPECT_FLOAT_EQ(Canvas(1280, 720).Scale(), 1.0f);
    EXPECT_FLOAT_EQ(Canvas(1920, 1080).Scale(), 1.5f);
    EXPECT_FLOAT_EQ(Canvas(640, 1080).Scale(), 0.5f);
}

}  // namespace
}  // namespace arena
