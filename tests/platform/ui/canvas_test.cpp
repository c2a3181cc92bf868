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

INSTANTIATE_TEST_SUITE_P(
    Screens, CanvasTest,
    ::testing::Values(
        CanvasCase{"reference size", {1280, 720}, CanvasRect::TopLeft({100, 50}, {200, 40}), {100, 50, 200, 40}},
        CanvasCase{"twice the size", {2560, 1440}, CanvasRect::TopLeft({100, 50}, {200, 40}), {200, 100, 400, 80}},
        // Wider than 16:9: the height decides the scale, a right anchor follows the right edge.
        CanvasCase{"wide, anchored right", {1920, 720}, CanvasRect{{1, 0}, {-300, 20}, {280, 40}}, {1620, 20, 280, 40}},
        CanvasCase{"narrow, anchored bottom", {640, 720}, CanvasRect{{0, 1}, {40, -240}, {200, 200}}, {20, 600, 100, 100}},
        CanvasCase{"centred", {1280, 720}, CanvasRect::Centred({0.5f, 0.5f}, {0, 0}, {100, 60}), {590, 330, 100, 60}}));

TEST(CanvasTest, ScaleFitsTheReferenceCanvas) {
    EXPECT_FLOAT_EQ(Canvas(1280, 720).Scale(), 1.0f);
    EXPECT_FLOAT_EQ(Canvas(1920, 1080).Scale(), 1.5f);
    EXPECT_FLOAT_EQ(Canvas(640, 1080).Scale(), 0.5f);
}

}  // namespace
}  // namespace arena
