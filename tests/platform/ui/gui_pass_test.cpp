/*
 * Checks the list of draw commands that GUI code records during a frame. Colour and layer are
 * sticky state, copied into the commands that follow, and BeginFrame empties the list and resets
 * both. The first two tests drive a GuiPass by hand; the later ones reach the engine's own record
 * through GuiPass::Of and let engine steps begin its frames. The last test also checks when
 * components get their OnGuiPass call.
 */
#include "platform/ui/gui_pass.h"

#include <gtest/gtest.h>

#include "platform/render/screen.h"
#include "platform/render/texture.h"
#include "platform/ui/presentation_system.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

TEST(GuiPassTest, TintStaysUntilChangedAndLabelsIgnoreIt) {
    GuiPass gui;
    gui.BeginFrame(1920, 1080);
    EXPECT_FLOAT_EQ(gui.ScreenHeight(), 1080.0f);
    const auto box = Texture::Solid(glm::vec4(1.0f));
    gui.SetColor({0.5f, 0.5f, 0.5f, 1.0f});
    gui.DrawTexture({10, 20, 82, 15}, box);
    gui.SetColor({1.0f, 0.0f, 0.0f, 1.0f});
    gui.DrawTexture({11, 21, 56, 13}, box);
    gui.Label({0, 0, 300, 30}, "Player 1", TextStyle{30.0f, {1.0f, 0.92f, 0.016f, 1.0f}});
    // A null texture is still recorded as a command. Drawn after the yellow label, it shows that
    // the label's own colour did not replace the red tint.
    gui.DrawTexture({0, 0, 1, 1}, nullptr);

    const auto& commands = gui.Commands();
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].color, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(commands[1].color, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(commands[1].rect.width, 56.0f);
    EXPECT_EQ(commands[1].texture, box);
    EXPECT_EQ(commands[2].kind, GuiPass::Command::Kind::Label);
    EXPECT_EQ(commands[2].text, "Player 1");
    EXPECT_FLOAT_EQ(commands[2].fontSize, 30.0f);
    EXPECT_EQ(commands[2].color, glm::vec4(1.0f, 0.92f, 0.016f, 1.0f));
    EXPECT_EQ(commands[3].color, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(gui.Color(), glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));

    // A new frame drops the commands and puts the tint back to white, so no colour leaks from one
    // frame into the next.
    gui.BeginFrame(1280, 720);
    EXPECT_TRUE(gui.Commands().empty());
    EXPECT_EQ(gui.Color(), glm::vec4(1.0f));
}

TEST(GuiPassTest, TheLayerStaysUntilChangedAndEachFrameStartsBehind) {
    GuiPass gui;
    gui.BeginFrame(1280, 720);
    gui.DrawTexture({0, 0, 1, 1}, nullptr);
    gui.SetLayer(GuiPass::Layer::Front);
    gui.DrawTexture({0, 0, 1, 1}, nullptr);
    gui.Label({0, 0, 10, 10}, "on top", {});
    ASSERT_EQ(gui.Commands().size(), 3u);
    EXPECT_EQ(gui.Commands()[0].layer, GuiPass::Layer::Behind);
    EXPECT_EQ(gui.Commands()[1].layer, GuiPass::Layer::Front);
    EXPECT_EQ(gui.Commands()[2].layer, GuiPass::Layer::Front);
    gui.BeginFrame(1280, 720);
    gui.Label({0, 0, 10, 10}, "behind", {});
    EXPECT_EQ(gui.Commands()[0].layer, GuiPass::Layer::Behind);
}

TEST(GuiPassTest, TheEnginesRecordHoldsOneFrameAtTheCurrentScreenSize) {
    testing::ManualEngine world;
    // Set before the step, because the record takes its screen size when a frame begins.
    Screen::Of(*world.engine) = Screen{1600, 900};
    world.Step();
    GuiPass& gui = GuiPass::Of(*world.engine);
    EXPECT_FLOAT_EQ(gui.ScreenHeight(), 900.0f);
    gui.SetColor({1.0f, 0.0f, 0.0f, 1.0f});
    gui.DrawTexture({0, 0, 10, 10}, nullptr);
    // Of is called again here to show that it returns the same record, not a fresh one for each
    // call.
    EXPECT_EQ(GuiPass::Of(*world.engine).Commands().size(), 1u);
    world.Step();
    EXPECT_TRUE(GuiPass::Of(*world.engine).Commands().empty());
    EXPECT_EQ(GuiPass::Of(*world.engine).Color(), glm::vec4(1.0f));
}

// Draws one label a frame, in the GUI pass.
struct LabelDrawer : Component {
    // Counts the calls apart from the commands, since the record keeps one frame only and can't
    // tell how many passes ran.
    int passes = 0;
    void OnGuiPass() override {
        ++passes;
        GuiPass::Of(GetEngine()).Label({0, 0, 100, 20}, "drawn", {});
    }
};

TEST(GuiPassTest, AHeadlessPresentationRecordsTheGuiPassAndAnEngineWithoutOneHasNone) {
    PresentationOptions headless;
    headless.headless = true;

    testing::ManualEngine watched;
    watched.engine->AddSystem(PresentationSystem::Create(*watched.engine, headless));
    LabelDrawer& shown = watched.engine->CreateObject("drawer").AddComponent<LabelDrawer>();
    // 0.1 seconds give five passes, one for each 0.02 second step. The record still holds a single
    // label, as each frame clears the one before.
    watched.Run(0.1);
    EXPECT_EQ(shown.passes, 5);
    ASSERT_EQ(GuiPass::Of(*watched.engine).Commands().size(), 1u);
    EXPECT_EQ(GuiPass::Of(*watched.engine).Commands()[0].text, "drawn");

    // The same setup on an engine built with WithoutPresentation: the component's GUI pass is not
    // called, so nothing is recorded.
    testing::ManualEngine unwatched({}, testing::ManualEngine::WithoutPresentation);
    unwatched.engine->AddSystem(PresentationSystem::Create(*unwatched.engine, headless));
    LabelDrawer& hidden = unwatched.engine->CreateObject("drawer").AddComponent<LabelDrawer>();
    unwatched.Run(0.1);
    EXPECT_EQ(hidden.passes, 0);
    EXPECT_TRUE(GuiPass::Of(*unwatched.engine).Commands().empty());
}

}  // namespace
}  // namespace arena
