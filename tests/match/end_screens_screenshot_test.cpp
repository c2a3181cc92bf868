// The ends of a level in the real game scene, drawn by the real renderer on a virtual X display:
// the game-over banner with its reason and the seconds before the level again, the board of a
// cleared level with its heading, the ranked players and the seconds before the next, and the
// win screen with the final board and the seconds before the first level again. Each is written
// as a PNG for a person to look at and checked for its texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/game_glyphs.h"
#include "app/game_scenes.h"
#include "match/game_manager.h"
#include "platform/audio/audio_system.h"
#include "platform/core/utf16.h"
#include "platform/discovery/lan_discovery.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "platform/physics/physics_world.h"
#include "platform/render/screenshot.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/label.h"
#include "platform/ui/presentation_system.h"
#include "platform/ui/ui_context.h"
#include "platform/ui/ui_fonts.h"
#include "scene_flow/scene_transition_handler.h"
#include "tests/platform/core/manual_engine.h"
#include "tests/platform/discovery/udp_peer.h"

namespace arena {
namespace {

class EndScreensScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under Xvfb to take the screenshots";
        Engine& engine = *m.engine;
        engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
        engine.AddSystem(std::make_unique<AudioSystem>(engine, AudioSystem::Output::Silent));
        PresentationOptions options;
        options.window.vsync = false;
        options.glyphs = GameGlyphs();
        auto system = PresentationSystem::Create(engine, options);
        ASSERT_NE(system, nullptr) << "no window or OpenGL 3.3 context on this display";
        presentation = &engine.AddSystem(std::move(system));
        engine.PerEngine<LanDiscoveryOverrides>() = {testing::UdpPeer::FreePort(), std::string("127.255.255.255")};
        GameScenes::Register(engine);
        engine.GetScenes().LoadScene(0);
        m.Run(0.1);
        NetworkRuntime& runtime = *NetworkRuntime::Current(engine);
        runtime.GetTransport()->SetConnectionData("127.0.0.1", 0);
        ASSERT_TRUE(runtime.StartHost());
        SceneTransitionHandler& handler = *SceneTransitionHandler::sceneTransitionHandler(engine);
        handler.RegisterCallbacks();
        handler.SwitchScene(GameScenes::kInGame);
        m.Run(1.0);
        match = GameManager::Singleton(engine);
        ASSERT_NE(match, nullptr);
    }

    FrameImage Capture(const std::string& name) {
        m.Run(0.3);
        presentation->RequestCapture();
        m.Step();
        std::optional<FrameImage> image = presentation->TakeCapture();
        EXPECT_TRUE(image.has_value());
        if (!image) return {};
        if (const char* folder = std::getenv("ARENA_END_SCREENSHOTS")) {
            EXPECT_TRUE(Screenshot::WritePng(std::filesystem::path(folder) / (name + ".png"), *image));
        }
        return std::move(*image);
    }

    // The label is shown with this text, and every glyph of it is in the atlas.
    void ExpectShown(const Ref<Label>& label, const std::string& text) {
        ASSERT_NE(label.Get(), nullptr);
        EXPECT_TRUE(label->Object().ActiveInHierarchy()) << text;
        EXPECT_EQ(label->text, text);
        for (char16_t unit : Utf8ToUtf16(text)) {
            if (unit == u'\n') continue;
            EXPECT_NE(presentation->Ui()->Fonts().Pick(label->fontSize)->FindGlyphNoFallback(static_cast<ImWchar>(unit)),
                      nullptr)
                << "no glyph for a character of \"" << text << "\"";
        }
    }

    testing::ManualEngine m{ARENA_DATA_DIR};
    PresentationSystem* presentation = nullptr;
    GameManager* match = nullptr;
};

TEST_F(EndScreensScreenshotTest, TheBannerSaysWhyAndTheBoardAndWinScreenCountDown) {
    match->CrystalShattered(1);
    match->AnnounceGoOn(GoOnStep::SameLevel, 3);
    Capture("game_over_countdown");
    ExpectShown(match->_gameOverText, TextTable::Of(*m.engine).Get(GameManager::kCrystalShatteredText));
    ExpectShown(match->_restartCountdown, "3秒后重新开始");
    match->Restart();
    m.Run(1.0);
    match = GameManager::Singleton(*m.engine);
    ASSERT_NE(match, nullptr);
    ASSERT_FALSE(match->IsGameOver());

    for (int kill = 0; kill < GameManager::kKillsPerLevel; ++kill) match->AddEnemyDeath();
    match->AnnounceGoOn(GoOnStep::NextLevel, 4);
    Capture("board_countdown");
    ExpectShown(match->_nextLevelCountdown, "4秒后进入下一关");
    ExpectShown(match->_allScoreHeading, "第1关完成！");
    ExpectShown(match->_allScoreText, "1  Player 0");
    EXPECT_TRUE(match->_allScoreBg->Object().ActiveSelf());

    match->_level.SetValue(GameManager::kLastLevel);
    match->NextLevel();
    match->AnnounceGoOn(GoOnStep::FirstLevel, 5);
    Capture("win_screen");
    EXPECT_TRUE(match->_successImage->Object().ActiveSelf());
    EXPECT_FALSE(match->_allScoreBg->Object().ActiveSelf());
    ExpectShown(match->_successScoreText, "1  Player 0");
    ExpectShown(match->_successScoreValues, "0");
    ExpectShown(match->_startOverCountdown, "5秒后从第1关重新开始");
    EXPECT_FALSE(match->_nextLevelCountdown->Object().ActiveInHierarchy());
}

}  // namespace
}  // namespace arena
