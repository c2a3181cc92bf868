/*
 * Draws one scene twice in a real window, at full and at half render scale, and compares the
 * captured pixels. Draw builds a fresh engine for each picture and returns the image together with
 * the places to look at. The test then checks that the world still fills the window, that the GUI
 * is the same at both scales, and that the world really was drawn at a lower resolution. It needs
 * an X display and is skipped without one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/render/camera.h"
#include "platform/render/directional_light.h"
#include "platform/render/screen.h"
#include "platform/render/shape_renderer.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/label.h"
#include "platform/ui/presentation_system.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

constexpr std::array<glm::vec4, 4> kBoxColors{
    glm::vec4(0.9f, 0.1f, 0.1f, 1.0f), glm::vec4(0.1f, 0.8f, 0.1f, 1.0f), glm::vec4(0.1f, 0.2f, 0.9f, 1.0f),
    glm::vec4(0.9f, 0.8f, 0.1f, 1.0f)};

// A floor filling the view from above, a box near each corner, and a label on a panel.
struct Picture {
    // Stays empty when no presentation system or no capture could be had; the caller's width check
    // then fails.
    FrameImage image;
    std::array<glm::vec2, 4> boxes{};  // where each box's top shows, rows from the top
    GuiRect label;
    bool logsScale = false;
};

// Renders the scene at the given scale and captures one frame. The engine and its window are gone
// on return, so Picture holds copies and nothing that points into them.
Picture Draw(float renderScale) {
    testing::ManualEngine world;
    Engine& engine = *world.engine;
    PresentationOptions options;
    options.window.vsync = false;
    options.renderScale = renderScale;
    auto system = PresentationSystem::Create(engine, options);
    if (!system) return {};
    PresentationSystem& presentation = engine.AddSystem(std::move(system));

    SceneObject& camera = engine.CreateObject("Camera");
    camera.AddComponent<Camera>();
    camera.transform.localPosition = {0.0f, 10.0f, 0.0f};
    // Pitched 90 degrees to look straight down from a height of 10, so the box tops face the
    // camera.
    camera.transform.SetEulerAngles({90.0f, 0.0f, 0.0f});
    engine.CreateObject("Sun").AddComponent<DirectionalLight>();
    SceneObject& floor = engine.CreateObject("Floor");
    floor.transform.localScale = {40.0f, 1.0f, 40.0f};
    floor.AddComponent<ShapeRenderer>(Shape::Plane, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    const std::array<glm::vec3, 4> corners{glm::vec3(-9, 0.5f, -4.5f), glm::vec3(9, 0.5f, -4.5f),
                                           glm::vec3(-9, 0.5f, 4.5f), glm::vec3(9, 0.5f, 4.5f)};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        SceneObject& box = engine.CreateObject("Box");
        box.transform.localPosition = corners[i];
        box.AddComponent<ShapeRenderer>(Shape::Box, kBoxColors[i]);
    }
    CreateWidget<ImagePanel>(engine, "Panel", CanvasRect::TopLeft({440.0f, 300.0f}, {400.0f, 120.0f})).color =
        glm::vec4(0.08f, 0.10f, 0.16f, 1.0f);
    Label& label = CreateWidget<Label>(engine, "Label", CanvasRect::TopLeft({460.0f, 320.0f}, {360.0f, 80.0f}));
    label.text = "Sharp text 0123";
    label.fontSize = 40.0f;

    world.Run(0.1);
    // The order matters: the request is made after some frames have run, the next step draws the
    // frame that is captured, and only then is there an image to take.
    presentation.RequestCapture();
    world.Step();
    Picture picture;
    picture.image = presentation.TakeCapture().value_or(FrameImage{});
    const Screen& screen = Screen::Of(engine);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // Box centres lie at 0.5, so adding another 0.5 gives the middle of the top face. Screen
        // points count y from the bottom while image rows count from the top, hence the
        // subtraction below.
        const glm::vec3 point = camera.GetComponent<Camera>()->WorldToScreenPoint(corners[i] + glm::vec3(0, 0.5f, 0));
        picture.boxes[i] = {point.x, static_cast<float>(screen.height) - point.y};
    }
    picture.label = label.ScreenRect();
    char line[32];
    // %g writes 1.0 as "1" and 0.5 as "0.5", so the log must spell the scale in the same way. The
    // longest float takes 12 characters after the 13 of the prefix, which fits in 32.
    std::snprintf(line, sizeof line, "Render scale %g", static_cast<double>(renderScale));
    picture.logsScale = world.log->ContainsSubstring(line);
    return picture;
}

// Sums the red, green and blue differences of one pixel, from 0 for equal to 765 for black against
// white; alpha is left out. The index is built from a's width, so both images must have the same
// size and (x, y) must lie inside them. At a width of 1280, pixel (10, 2) starts at byte (2 * 1280
// + 10) * 4 = 10280.
int Difference(const FrameImage& a, const FrameImage& b, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * a.width + x) * 4;
    return std::abs(a.rgba[at] - b.rgba[at]) + std::abs(a.rgba[at + 1] - b.rgba[at + 1]) +
           std::abs(a.rgba[at + 2] - b.rgba[at + 2]);
}

TEST(RenderScaleScreenshotTest, AtHalfScaleTheWorldStillFillsTheWindowUnderAFullSizeGui) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under Xvfb to draw";
    const Picture full = Draw(1.0f);
    const Picture half = Draw(0.5f);
    // These are assertions because the pixel reads below index both images with one width and
    // height.
    ASSERT_EQ(full.image.width, Screen().width) << "no window or OpenGL 3.3 context on this display";
    ASSERT_EQ(half.image.width, full.image.width);
    ASSERT_EQ(half.image.height, full.image.height);
    EXPECT_TRUE(full.logsScale);
    EXPECT_TRUE(half.logsScale);
    const int width = full.image.width;
    const int height = full.image.height;

    // Each corner's box is where it is at full scale, in its own colour, not the floor's.
    const int floorX = width / 2;
    // A spot of bare floor: at 1280 x 720 it is (640, 90), between the two upper boxes and above
    // the panel, which starts at y = 300.
    const int floorY = height / 8;
    for (std::size_t i = 0; i < half.boxes.size(); ++i) {
        const int x = static_cast<int>(half.boxes[i].x);
        const int y = static_cast<int>(half.boxes[i].y);
        // At 1280 x 720 this means x below 256 or above 1024, and y below 144 or above 576. Only
        // points this far out can show that the smaller picture was stretched over the whole
        // window.
        ASSERT_TRUE((x < width / 5 || x > width * 4 / 5) && (y < height / 5 || y > height * 4 / 5))
            << "box " << i << " is not near a corner: " << x << "," << y;
        EXPECT_LT(Difference(half.image, full.image, x, y), 24) << "box " << i;
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
        const std::size_t floorAt = (static_cast<std::size_t>(floorY) * width + floorX) * 4;
        // Compared within the half-scale picture, because two pictures that both lacked the box
        // would pass the check above.
        int fromFloor = 0;
        for (int c = 0; c < 3; ++c) fromFloor += std::abs(half.image.rgba[at + c] - half.image.rgba[floorAt + c]);
        EXPECT_GT(fromFloor, 90) << "box " << i << " does not show in the stretched picture";
    }

    // The text is drawn at the window's size: the same pixels at both scales, and ink among them.
    int worst = 0;
    int inked = 0;
    for (int y = static_cast<int>(half.label.y); y < static_cast<int>(half.label.y + half.label.height); ++y) {
        for (int x = static_cast<int>(half.label.x); x < static_cast<int>(half.label.x + half.label.width); ++x) {
            worst = std::max(worst, Difference(half.image, full.image, x, y));
            // Bright red marks text: the panel's own red is 0.08, about 20 of 255. Without this
            // count, two empty panels would pass as equal.
            if (half.image.rgba[(static_cast<std::size_t>(y) * width + x) * 4] > 200) ++inked;
        }
    }
    EXPECT_LE(worst, 3) << "the GUI changed with the render scale";
    EXPECT_GT(inked, 300) << "the label drew almost nothing";

    // The world itself was drawn smaller: the stretched boxes' edges are soft, so the pictures differ.
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) differing += Difference(half.image, full.image, x, y) > 30 ? 1 : 0;
    }
    // If the render scale had no effect, the two pictures would be alike and pass the pixel checks
    // above; this one would fail.
    EXPECT_GT(differing, 100);
}

}  // namespace
}  // namespace arena
