/*
 * Draws the demo scene with the real renderer and checks the picture against values worked out
 * from the scene itself. The fixture opens a window, loads the scene, lets it run and takes one
 * picture for the tests to read. Expected places come from projecting world points through the
 * scene's camera, and expected colours from its light and materials. Further tests count the
 * frames shown and push window events to save a picture and to quit. Without an X display the
 * tests are skipped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>

#include "platform/render/camera.h"
#include "platform/render/directional_light.h"
#include "platform/render/screen.h"
#include "platform/render/screenshot.h"
#include "app/demo_director.h"
#include "app/demo_scene.h"
#include "app/game_glyphs.h"
#include "platform/ui/gui_pass.h"
#include "platform/ui/label.h"
#include "platform/ui/presentation_system.h"
#include "platform/ui/ui_context.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

struct Rgb {
    int r, g, b;
};

// The coordinates are clamped, so a point outside the picture gives the colour of the nearest edge
// pixel.
Rgb PixelAt(const FrameImage& image, float x, float yFromTop) {
    const int px = std::clamp(static_cast<int>(x), 0, image.width - 1);
    const int py = std::clamp(static_cast<int>(yFromTop), 0, image.height - 1);
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(py) * image.width + px) * 4];
    return {p[0], p[1], p[2]};
}

// Where a world point shows in the picture (rows counted from the top).
glm::vec2 OnImage(Engine& engine, const glm::vec3& world) {
    // Turns y round, as screen points count it from the bottom.
    const glm::vec3 point = Camera::Main(engine)->WorldToScreenPoint(world);
    return {point.x, static_cast<float>(Screen::Of(engine).height) - point.y};
}

// The expected colour runs from 0 to 1 and is scaled to 255, while the tolerance is already in
// steps of 255. For 0.5 and a tolerance of 8 the target is 127.5, so 120 to 135 pass.
void ExpectColor(const Rgb& got, const glm::vec3& expected, int tolerance, const char* what) {
    EXPECT_NEAR(got.r, expected.r * 255.0f, tolerance) << what;
    EXPECT_NEAR(got.g, expected.g * 255.0f, tolerance) << what;
    EXPECT_NEAR(got.b, expected.b * 255.0f, tolerance) << what;
}

class DemoSceneScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under Xvfb to take the screenshot";
        PresentationOptions options;
        options.window.vsync = false;
        options.glyphs = GameGlyphs();
        auto system = PresentationSystem::Create(engine(), options);
        ASSERT_NE(system, nullptr) << "no window or OpenGL 3.3 context on this display: " << LastLine();
        presentation = &engine().AddSystem(std::move(system));
        engine().GetScenes().Register(DemoScene::kName, -1, DemoScene::Build);
        ASSERT_TRUE(engine().GetScenes().LoadScene(DemoScene::kName));
        // Ten frames before the picture, so that it does not show the very first one.
        world.Run(0.2);
        // Request, step, take: the picture is made during the step in between.
        presentation->RequestCapture();
        world.Step();
        auto capture = presentation->TakeCapture();
        ASSERT_TRUE(capture.has_value());
        image = std::move(*capture);
        // Here the variable names the file itself, not a folder.
        if (const char* out = std::getenv("ARENA_DEMO_SCREENSHOT")) Screenshot::WritePng(out, image);
    }
    Engine& engine() { return *world.engine; }
    std::string LastLine() const { return world.log->lines.empty() ? std::string() : world.log->lines.back().text; }

    testing::ManualEngine world;
    PresentationSystem* presentation = nullptr;
    FrameImage image;
};

TEST_F(DemoSceneScreenshotTest, PictureShowsFloorShadowRedBarAndChineseText) {
    ASSERT_EQ(image.width, Screen::Of(engine()).width);
    ASSERT_EQ(image.height, Screen::Of(engine()).height);

    // Not blank: a real picture has many colours.
    std::set<int> colors;
    // Four bytes per pixel times 7 looks at every seventh pixel, which is plenty for counting
    // colours.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4 * 7) {
        // Packs the three channels into one number, so that two pixels count as the same colour
        // only if all three agree.
        colors.insert(image.rgba[i] << 16 | image.rgba[i + 1] << 8 | image.rgba[i + 2]);
    }
    EXPECT_GT(colors.size(), 200u);

    // The floor in the open, lit as the shader lights an upward face.
    const auto* sun = engine().Find("Sun")->GetComponent<DirectionalLight>();
    const glm::vec3 toward = -engine().Find("Sun")->transform.Forward();
    // The floor's normal points straight up, so its dot product with the direction to the sun is
    // just that direction's y. Light from below counts as none.
    const float facing = std::max(toward.y, 0.0f);
    const glm::vec3 floor(DemoScene::kFloorColor);
    // Ambient light is always there and the sun fills up the rest. With ambient 0.3, facing 0.8,
    // intensity 1 and white light the floor gets 0.3 + 0.7 * 0.8 = 0.86 of its colour.
    const glm::vec3 lit = floor * (glm::vec3(sun->ambient) + (1.0f - sun->ambient) * facing * sun->intensity * sun->color);
    const glm::vec2 open = OnImage(engine(), {2.5f, 0.0f, -3.5f});
    ExpectColor(PixelAt(image, open.x, open.y), lit, 10, "open floor");

    // The pillar's shadow: the pillar's centre pushed along the light onto the floor.
    const glm::vec3 centre = DemoScene::kPillarPosition;
    const glm::vec3 down = engine().Find("Sun")->transform.Forward();
    // Follows the light until the height is used up. From a height of 1 along (0.6, -0.8, 0) the
    // factor is 1 / 0.8 = 1.25, which lands 0.75 to the side at height 0. The sun must point
    // downwards for this to work.
    const glm::vec3 shadowPoint = centre + down * (centre.y / -down.y);
    const glm::vec2 shadow = OnImage(engine(), shadowPoint);
    // In shadow only the ambient part is left.
    ExpectColor(PixelAt(image, shadow.x, shadow.y), floor * sun->ambient, 10, "shadowed floor");

    // The red bar the GUI pass drew over the figure.
    const GuiPass::Command* bar = nullptr;
    for (const GuiPass::Command& command : GuiPass::Of(engine()).Commands()) {
        // Finds the bar by its pure red; if several commands match, the last one drawn is kept.
        if (command.kind == GuiPass::Command::Kind::Texture && command.color == glm::vec4(1, 0, 0, 1)) bar = &command;
    }
    ASSERT_NE(bar, nullptr);
    const glm::vec2 figure = OnImage(engine(), engine().Find("Figure")->transform.Position());
    EXPECT_NEAR(bar->rect.y, figure.y - DemoDirector::kBarOffsetY, 1.0f);
    const glm::vec2 barMiddle = bar->rect.Centre();
    ExpectColor(PixelAt(image, barMiddle.x, barMiddle.y), {1.0f, 0.0f, 0.0f}, 8, "red bar");
    // Four pixels right of the fill the frame behind it must show, which needs a bar that is not
    // full.
    ExpectColor(PixelAt(image, bar->rect.x + bar->rect.width + 4.0f, barMiddle.y), {0.5f, 0.5f, 0.5f}, 8,
                "grey frame past the fill");

    // The Chinese title: its glyphs are in the atlas and lit up pixels over its panel.
    const Label* title = engine().Find("Title")->GetComponent<Label>();
    // Stops here if no font with Chinese characters was found, because the checks below would have
    // nothing to look at.
    ASSERT_TRUE(presentation->Ui()->Fonts().HasCjk());
    ImFont* font = presentation->Ui()->Fonts().Pick(title->fontSize);
    for (char32_t c : {U'竞', U'技', U'场', U'演', U'示'}) {
        // The lookup without fallback gives null for a missing character, where the ordinary one
        // would hand back a substitute and hide the gap.
        EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
    }
    const GuiRect area = title->ScreenRect();
    // Taken ten pixels left of the label, where the panel shows without text.
    const Rgb panel = PixelAt(image, area.x - 10.0f, area.y + 2.0f);
    int inked = 0;
    for (int y = static_cast<int>(area.y); y < static_cast<int>(area.y + area.height); ++y) {
        for (int x = static_cast<int>(area.x); x < static_cast<int>(area.x + area.width); ++x) {
            const Rgb pixel = PixelAt(image, static_cast<float>(x), static_cast<float>(y));
            // A pixel counts as ink if its three channels together differ from the panel by more
            // than 150, which leaves out the faint edges of the letters.
            if (std::abs(pixel.r - panel.r) + std::abs(pixel.g - panel.g) + std::abs(pixel.b - panel.b) > 150) ++inked;
        }
    }
    // Text covers some of its area but far from all of it: too little ink means that nothing was
    // drawn, more than half means a solid block.
    EXPECT_GT(inked, 400) << "the title drew almost nothing";
    EXPECT_LT(inked, static_cast<int>(area.width * area.height) / 2) << "the title is a block, not text";
}

TEST_F(DemoSceneScreenshotTest, FramesKeepComingAndTheCountIsKept) {
    const long long before = presentation->FramesShown();
    world.Run(0.2);
    // 0.2 seconds at 0.02 a frame are ten frames, and each has to be shown.
    EXPECT_EQ(presentation->FramesShown(), before + 10);
}

TEST_F(DemoSceneScreenshotTest, F12SavesAPictureAndClosingTheWindowQuits) {
    // The process id in the name keeps test runs at the same time from sharing a folder, which
    // would spoil the count of files below.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("arena-pictures-" + std::to_string(::getpid()));
    ::setenv("XDG_PICTURES_DIR", folder.c_str(), 1);
    // Goes through SDL's own queue, so the key takes the same way as a real one. SDL_PushEvent
    // returns 1 when the event was queued.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_F12;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    // The event is handled in this step, so the folder variable has to stay set until it is over.
    world.Step();
    ::unsetenv("XDG_PICTURES_DIR");
    ASSERT_TRUE(world.log->ContainsSubstring("Screenshot saved to " + folder.string() + "/arena-"));
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    // Counts the entries of the folder: one key press, one file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(folder);

    // Checked before the event too, so that the request seen afterwards can only come from closing
    // the window.
    EXPECT_FALSE(engine().QuitRequested());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    world.Step();
    EXPECT_TRUE(engine().QuitRequested());
}

}  // namespace
}  // namespace arena
