/*
 * Draws labels and bars through OverheadBar and checks the commands that the engine's GuiPass
 * records, with nothing rendered. Scene supplies an engine with a main camera and the screen point
 * of a fixed object. The exact-pixel tests compute expected rectangles from that point, while
 * DrawAt projects its own object and returns copies of the commands for comparison between
 * distances and window sizes. Screen points count y from the bottom and GUI rectangles from the
 * top, so expected heights are subtracted from the screen's height.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "platform/render/texture.h"
#include "platform/ui/canvas.h"
#include "platform/ui/gui_pass.h"
#include "tests/platform/core/manual_engine.h"
#include "world/overhead_bar.h"

namespace arena {
namespace {

using testing::ManualEngine;

// At this depth, and in the default window, the label has scale 1 and full alpha, so the tests can
// write plain pixel sizes.
const glm::vec3 kObject(1.0f, 0.5f, 8.0f);

// The stored point holds only while the camera and the window stay as they were at construction.
// DrawAt therefore projects afresh, as one of its callers resizes the window.
struct Scene {
    Scene() {
        SceneObject& camera = m.engine->CreateObject("Main Camera");
        camera.tag = Camera::kMainCameraTag;
        camera.AddComponent<Camera>();
        m.Step();
        point = Camera::Main(*m.engine)->WorldToScreenPoint(kObject);
    }
    GuiPass& Gui() { return GuiPass::Of(*m.engine); }

    ManualEngine m;
    glm::vec3 point{0.0f};
};

// Positions come from sums with a projected point and may differ in the last bits, so they get a
// tolerance of a few float steps. Sizes are whole numbers at scale 1 and must match exactly.
void ExpectRect(const GuiRect& rect, float x, float y, float width, float height) {
    EXPECT_FLOAT_EQ(rect.x, x);
    EXPECT_FLOAT_EQ(rect.y, y);
    EXPECT_EQ(rect.width, width);
    EXPECT_EQ(rect.height, height);
}

TEST(OverheadBar, DrawsAGreyFrameThenARedFillOnePixelInsideItEightPixelsPerHealth) {
    Scene scene;
    const auto frameTexture = Texture::Solid(glm::vec4(1.0f));
    const auto fillTexture = Texture::Solid(glm::vec4(0.5f));
    const glm::vec2 offset(3.0f, 40.0f);
    OverheadBar(*scene.m.engine, kObject).DrawHealth(offset, {{-26.0f, 20.0f}, 32.0f}, 3, frameTexture, fillTexture);

    const auto& commands = scene.Gui().Commands();
    ASSERT_EQ(commands.size(), 2u);
    const float height = scene.Gui().ScreenHeight();
    const float left = scene.point.x + offset.x;
    // The offset's y points up from the object, so it is added before the flip; the frame's
    // corner, by contrast, is added after it and points down.
    const float top = height - (scene.point.y + offset.y);
    EXPECT_EQ(commands[0].kind, GuiPass::Command::Kind::Texture);
    EXPECT_EQ(commands[0].texture, frameTexture);
    EXPECT_EQ(commands[0].color, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    ExpectRect(commands[0].rect, left - 26.0f, top + 20.0f, 32.0f, 15.0f);
    EXPECT_EQ(commands[1].texture, fillTexture);
    EXPECT_EQ(commands[1].color, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    // Three health at 8 pixels each make 24. The corner is the frame's, (-26, 20), moved one pixel
    // right and down to (-25, 21).
    ExpectRect(commands[1].rect, left - 25.0f, top + 21.0f, 24.0f, 13.0f);
    // Compared with each other as well, because the gap between frame and fill must be exactly one
    // pixel wherever the projected point falls.
    EXPECT_EQ(commands[1].rect.x - commands[0].rect.x, 1.0f);
    EXPECT_EQ(commands[1].rect.y - commands[0].rect.y, 1.0f);
    EXPECT_EQ(scene.Gui().Color(), glm::vec4(1.0f, 0.0f, 0.0f, 1.0f)) << "the colour is left red";
}

TEST(OverheadBar, PutsTheNameLabelAtItsOwnOffsetInThirtyPixelTextAndTheDefaultFrameJustOutsideTheFill) {
    Scene scene;
    const glm::vec2 nameOffset(-60.0f, 90.0f);
    const glm::vec2 barOffset(-40.0f, 60.0f);
    const glm::vec4 yellow(1.0f, 0.92f, 0.02f, 1.0f);
    const OverheadBar overhead(*scene.m.engine, kObject);
    ASSERT_TRUE(overhead.Visible());
    overhead.DrawName(nameOffset, "小明", yellow);
    // Only the width is given, so the corner keeps its default, which the frame's rectangle below
    // shows to be (-1, -1). Ten health fill 80 pixels, and one pixel on either side makes 82.
    overhead.DrawHealth(barOffset, {.width = 82.0f}, 10, nullptr, nullptr);

    const auto& commands = scene.Gui().Commands();
    ASSERT_EQ(commands.size(), 3u);
    const float height = scene.Gui().ScreenHeight();
    EXPECT_EQ(commands[0].kind, GuiPass::Command::Kind::Label);
    EXPECT_EQ(commands[0].text, "小明");
    EXPECT_EQ(commands[0].fontSize, 30.0f);
    EXPECT_EQ(commands[0].color, yellow);
    ExpectRect(commands[0].rect, scene.point.x + nameOffset.x, height - (scene.point.y + nameOffset.y), 300.0f, 30.0f);
    const float left = scene.point.x + barOffset.x;
    const float top = height - (scene.point.y + barOffset.y);
    ExpectRect(commands[1].rect, left - 1.0f, top - 1.0f, 82.0f, 15.0f);
    ExpectRect(commands[2].rect, left, top, 80.0f, 13.0f);
}

// What one label and bar come out as, drawn for an object straight ahead of the camera.
struct DrawnLabel {
    GuiPass::Command name;
    GuiPass::Command frame;
    float lift = 0.0f;  // from the object's screen point to the name's top, in screen pixels
};

// Records the name, the frame and the fill, in that order, and returns the first two. Earlier
// draws may still be in the list, so the new commands are counted from its end, and they are
// copied because the list changes with later draws.
DrawnLabel DrawAt(Scene& scene, float distance) {
    const glm::vec3 object(0.0f, 0.0f, distance);
    const OverheadBar overhead(*scene.m.engine, object);
    overhead.DrawName({-60.0f, 90.0f}, "Player 0", glm::vec4(1.0f));
    overhead.DrawHealth({-40.0f, 60.0f}, {.width = 82.0f}, 10, nullptr, nullptr);
    const auto& commands = scene.Gui().Commands();
    // A fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_GE(commands.size(), 3u);
    // Both heights are measured from the top, so their difference is the name's offset times the
    // scale: 90 pixels at scale 1.
    const float pointFromTop = scene.Gui().ScreenHeight() - Camera::Main(*scene.m.engine)->WorldToScreenPoint(object).y;
    const DrawnLabel drawn{commands[commands.size() - 3], commands[commands.size() - 2],
                           pointFromTop - commands[commands.size() - 3].rect.y};
    return drawn;
}

// Near labels are whole; farther ones are smaller and fainter, but never unreadable.
TEST(OverheadBar, FartherLabelsAreSmallerAndFainterDownToAReadableSize) {
    Scene scene;
    // Must ascend, since each entry is compared with the one before it. The first two are both
    // full size, the next three shrink, and the last lies beyond the farthest distance, where
    // nothing changes any more.
    const float distances[] = {5.0f, OverheadBar::kFullSizeDistance, 22.0f, 26.0f, OverheadBar::kFarthestDistance, 60.0f};
    DrawnLabel previous = DrawAt(scene, distances[0]);
    EXPECT_EQ(previous.name.fontSize, OverheadBar::kNameFontSize);
    EXPECT_EQ(previous.name.color.a, 1.0f);
    for (std::size_t i = 1; i < std::size(distances); ++i) {
        const DrawnLabel drawn = DrawAt(scene, distances[i]);
        const bool fartherThanFullSize = distances[i] > OverheadBar::kFullSizeDistance;
        // Two conditions are needed: this distance is past full size, and the previous one had not
        // yet reached the limit. At 60 the previous entry is the limit itself, so the sizes must
        // be equal.
        const bool stillShrinking = distances[i - 1] < OverheadBar::kFarthestDistance && fartherThanFullSize;
        const char* what = stillShrinking ? "shrinks" : "keeps its size";
        if (stillShrinking) {
            EXPECT_LT(drawn.name.fontSize, previous.name.fontSize) << distances[i] << " " << what;
            EXPECT_LT(drawn.name.color.a, previous.name.color.a) << distances[i];
            EXPECT_LT(drawn.frame.color.a, previous.frame.color.a) << distances[i];
            EXPECT_LT(drawn.frame.rect.width, previous.frame.rect.width) << distances[i];
            EXPECT_LT(drawn.lift, previous.lift) << distances[i] << ": the label stays close over a small object";
        } else {
            EXPECT_EQ(drawn.name.fontSize, previous.name.fontSize) << distances[i] << " " << what;
            EXPECT_EQ(drawn.name.color.a, previous.name.color.a) << distances[i];
        }
        EXPECT_GE(drawn.name.fontSize, OverheadBar::kSmallestNameFontSize);
        EXPECT_GE(drawn.name.color.a, OverheadBar::kFarthestAlpha);
        previous = drawn;
    }
}

// Like the rest of the interface, labels follow the window's size: the same label on a smaller
// window is smaller by the canvas's scale, and never below the readable size.
TEST(OverheadBar, LabelsScaleWithTheWindowLikeTheInterface) {
    Scene scene;
    const DrawnLabel reference = DrawAt(scene, 8.0f);
    for (const Screen size : {Screen{800, 500}, Screen{1920, 1080}, Screen{3840, 2160}, Screen{720, 1280}}) {
        Screen::Of(*scene.m.engine) = size;
        // A whole frame runs at the new size before anything is drawn and measured.
        scene.m.Step();
        const DrawnLabel drawn = DrawAt(scene, 8.0f);
        const float canvas = Canvas(static_cast<float>(size.width), static_cast<float>(size.height)).Scale();
        // The object is within the full-size distance, so distance adds no shrinking and only the
        // window's scale and the readable minimum count. The minimum is a ratio of font sizes
        // because one scale applies to the whole label.
        const float expected = std::max(canvas, OverheadBar::kSmallestNameFontSize / OverheadBar::kNameFontSize);
        EXPECT_FLOAT_EQ(drawn.name.fontSize, reference.name.fontSize * expected) << size.width << "x" << size.height;
        EXPECT_FLOAT_EQ(drawn.name.rect.height, reference.name.rect.height * expected);
        EXPECT_FLOAT_EQ(drawn.frame.rect.width, reference.frame.rect.width * expected);
        // The lift is a difference of two large screen coordinates, which loses low bits, so an
        // absolute tolerance fits better than a relative one.
        EXPECT_NEAR(drawn.lift, reference.lift * expected, 1e-3f);
    }
    // The loop takes its expected values from Canvas, so it would also pass if every scale were 1;
    // this checks that a small window really shrinks the text.
    Screen::Of(*scene.m.engine) = Screen{800, 500};
    scene.m.Step();
    EXPECT_LT(DrawAt(scene, 8.0f).name.fontSize, reference.name.fontSize);
}

// Without a camera there is no point to draw at and the bar never takes hold of a GuiPass, so both
// draw calls must return before using it.
TEST(OverheadBar, DrawsNothingWithoutAMainCamera) {
    ManualEngine m;
    m.Step();
    const OverheadBar overhead(*m.engine, kObject);
    EXPECT_FALSE(overhead.Visible());
    overhead.DrawName({0.0f, 0.0f}, "nobody", glm::vec4(1.0f));
    overhead.DrawHealth({0.0f, 0.0f}, {.width = 82.0f}, 10, nullptr, nullptr);
    EXPECT_TRUE(GuiPass::Of(*m.engine).Commands().empty());
}

}  // namespace
}  // namespace arena
