// The real game scene seen by a client whose window the real renderer draws on a virtual X
// display, at three window sizes: two tanks side by side at the spawn, a hit, a carried chip, a
// missile blast and a dead tank. Each is written as a PNG for a person to look at and checked for
// what can be checked in its pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/game_glyphs.h"
#include "app/game_scenes.h"
#include "combat/explosive.h"
#include "match/game_manager.h"
#include "platform/audio/audio_system.h"
#include "platform/discovery/lan_discovery.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"
#include "platform/net/udp_transport.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "platform/render/screenshot.h"
#include "platform/ui/gui_pass.h"
#include "platform/ui/presentation_system.h"
#include "player/player_move.h"
#include "scene_flow/scene_transition_handler.h"
#include "tests/platform/core/manual_engine.h"
#include "tests/platform/discovery/udp_peer.h"
#include "rules/game_names.h"
#include "world/breakable.h"

namespace arena {
namespace {

// One window size in pixels. It is the parameter of the suite, so the whole scenario runs once for
// each value, and it ends up in both the test's name and the PNG's file name.
struct Size {
    int width;
    int height;
};

struct Rgb {
    int r, g, b;
};

// Drops the fractions to pick a pixel, then steps four bytes per pixel through rows stored from
// the top. In a picture 1280 wide, (10.7, 2.3) becomes x 10, y 2, so pixel 2 * 1280 + 10 = 2570
// and byte 10280. A point outside the picture reads the nearest edge pixel, so callers that care
// must check the range first. The image must not be empty.
Rgb PixelAt(const FrameImage& image, glm::vec2 fromTopLeft) {
    const int x = std::clamp(static_cast<int>(fromTopLeft.x), 0, image.width - 1);
    const int y = std::clamp(static_cast<int>(fromTopLeft.y), 0, image.height - 1);
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// Gives host and client the same systems. The discovery settings are put in place before the
// scenes are registered and the first one is loaded, so nothing that scene starts can run with
// other settings.
void AddSystems(Engine& engine) {
    engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
    engine.AddSystem(std::make_unique<AudioSystem>(engine, AudioSystem::Output::Silent));
    engine.PerEngine<LanDiscoveryOverrides>() = {testing::UdpPeer::FreePort(), std::string("127.255.255.255")};
    GameScenes::Register(engine);
    engine.GetScenes().LoadScene(0);
}

class ArenaLookScreenshotTest : public ::testing::TestWithParam<Size> {
protected:
    // Builds the situation that the test starts from: the client gets its renderer, both engines
    // get the game, the host opens the game scene, and only then does the client join. The order
    // matters, as the client needs the port the host was given.
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the body may rely on the
        // pointers set below.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under Xvfb to take the screenshots";
        PresentationOptions options;
        // Without vsync a frame does not wait for the display's refresh, so the stepping loop sets
        // the pace.
        options.window.vsync = false;
        options.window.width = GetParam().width;
        options.window.height = GetParam().height;
        options.glyphs = GameGlyphs();
        auto system = PresentationSystem::Create(*client.engine, options);
        ASSERT_NE(system, nullptr) << "no window or OpenGL 3.3 context on this display";
        // The engine takes ownership; the fixture keeps only a pointer, to ask for captures.
        presentation = &client.engine->AddSystem(std::move(system));
        AddSystems(*host.engine);
        AddSystems(*client.engine);
        Run(0.1);

        NetworkRuntime& server = *NetworkRuntime::Current(*host.engine);
        // Port 0 lets the operating system pick a free one. BoundPort() tells the client below
        // which one it was.
        server.GetTransport()->SetConnectionData("127.0.0.1", 0);
        ASSERT_TRUE(server.StartHost());
        SceneTransitionHandler& handler = *SceneTransitionHandler::sceneTransitionHandler(*host.engine);
        handler.RegisterCallbacks();
        handler.SwitchScene(GameScenes::kInGame);
        Run(0.5);
        NetworkRuntime& joiner = *NetworkRuntime::Current(*client.engine);
        joiner.GetTransport()->SetConnectionData("127.0.0.1",
                                                 static_cast<UdpTransport*>(server.GetTransport())->BoundPort());
        ASSERT_TRUE(joiner.StartClient());
        // Being connected is not enough: the client must also have both player objects and the
        // game scene, since OnClient() and OnImage() use them without a null check.
        ASSERT_TRUE(RunUntil([&] {
            return joiner.IsConnectedClient() && joiner.GetPlayerObject(0) != nullptr &&
                   joiner.GetPlayerObject(1) != nullptr &&
                   client.engine->GetScenes().ActiveSceneName() == GameScenes::kInGame;
        }));
        Run(1.0);
        // These are the server's copies of the two characters. The test changes the game through
        // them and looks at the result on the client, so it has to run some frames between a
        // change and its picture.
        hostOnServer = server.GetPlayerObject(0)->Object().GetComponent<PlayerMove>();
        clientOnServer = server.GetPlayerObject(1)->Object().GetComponent<PlayerMove>();
        ASSERT_NE(hostOnServer, nullptr);
        ASSERT_NE(clientOnServer, nullptr);
    }

    // Steps both engines in turn, 0.02 seconds at a time. The small margin keeps rounding in the
    // summed time from adding a step: 0.1 seconds means five steps, even if five additions end a
    // hair below 0.1. The short sleep gives packets real time to travel between the two sockets.
    void Run(double seconds) {
        for (double t = 0.0; t < seconds - 1e-9; t += 0.02) {
            host.Step();
            client.Step();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }

    // Tests the condition before each step, so one that already holds costs no frame. The limit is
    // 15 seconds of real time rather than game time, and running out of it returns false for the
    // caller to assert on.
    template <class Done>
    bool RunUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Run(0.02);
        }
        return true;
    }

    // The request has to come before the step, because the picture is taken while that step's
    // frame is drawn; only then can it be collected. A missing picture is reported with EXPECT, as
    // ASSERT cannot be used in a function that returns a value, and the caller gets an empty
    // image.
    FrameImage Capture(const std::string& name) {
        presentation->RequestCapture();
        Run(0.02);
        std::optional<FrameImage> image = presentation->TakeCapture();
        EXPECT_TRUE(image.has_value());
        if (!image) return {};
        // Files are written only when this variable names a folder; the pixel checks run either
        // way.
        if (const char* folder = std::getenv("ARENA_LOOK_SCREENSHOTS")) {
            std::filesystem::create_directories(folder);
            const std::string file =
                name + "_" + std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + ".png";
            EXPECT_TRUE(Screenshot::WritePng(std::filesystem::path(folder) / file, *image));
        }
        return std::move(*image);
    }

    // Where a world point shows in the picture, rows counted from the top.
    glm::vec2 OnImage(const glm::vec3& world) {
        // Screen points count y from the bottom, picture rows from the top. In a window 720 high,
        // y 700 becomes row 20.
        const glm::vec3 point = Camera::Main(*client.engine)->WorldToScreenPoint(world);
        return {point.x, static_cast<float>(Screen::Of(*client.engine).height) - point.y};
    }

    PlayerMove& OnClient(ClientId owner) {
        return *NetworkRuntime::Current(*client.engine)->GetPlayerObject(owner)->Object().GetComponent<PlayerMove>();
    }

    testing::ManualEngine host{ARENA_DATA_DIR};
    testing::ManualEngine client{ARENA_DATA_DIR};
    PresentationSystem* presentation = nullptr;
    PlayerMove* hostOnServer = nullptr;
    PlayerMove* clientOnServer = nullptr;
};

TEST_P(ArenaLookScreenshotTest, SpawnHitCarriedChipBlastAndWreck) {
    // The host's tank drives up beside the client's.
    Transform& hostTank = hostOnServer->GetTransform();
    // Moved on the server, so the second that follows also lets the new position reach the client.
    hostTank.SetPosition(clientOnServer->GetTransform().Position() + glm::vec3(1.4f, 0.0f, 0.0f));
    Run(1.0);
    const FrameImage spawn = Capture("crowded_spawn");

    // Outside the arena, beyond its far wall: the land around it, not the void.
    const glm::vec4 voidColour = Camera::Main(*client.engine)->backgroundColor * 255.0f;
    const glm::vec2 land = OnImage({0.0f, 0.0f, arena_geometry::kHalfSize + 5.0f});
    // PixelAt() would quietly read an edge pixel for a point above or below the picture, so the
    // point is first shown to lie inside it.
    ASSERT_GT(land.y, 0.0f);
    ASSERT_LT(land.y, static_cast<float>(spawn.height));
    const Rgb around = PixelAt(spawn, land);
    // Adds up the differences of the three channels: 15 in each gives 45 and passes, 10 in each
    // gives 30 and fails.
    EXPECT_GT(std::abs(around.r - voidColour.r) + std::abs(around.g - voidColour.g) + std::abs(around.b - voidColour.b), 40.0f)
        << around.r << " " << around.g << " " << around.b;
    // The band around the client's own character, beside its left tread.
    const Rgb marker = PixelAt(spawn, OnImage(OnClient(1).GetTransform().Position() + glm::vec3(-0.82f, 0.04f, 0.0f)));
    // Both checks together ask for a clear green: (80, 200, 90) passes, while a bright grey such
    // as (200, 200, 200) fails the second one.
    EXPECT_GT(marker.g, 150);
    EXPECT_GT(marker.g, marker.r + 60);

    clientOnServer->TakeDamage(3);
    // Just four steps, and one more inside Capture(), so that the picture shows the moment right
    // after the hit.
    Run(0.08);
    Capture("hit");

    Breakable* chip = host.engine->FindFirst<Breakable>();
    ASSERT_NE(chip, nullptr);
    // The chip is named by its network id, which stands for the same object on both peers, while a
    // pointer would mean something on the host alone.
    hostOnServer->PickupObjServerRpc(chip->NetworkObjectId());
    Run(1.0);
    Capture("carried_chip");

    Explosive::Instance(*host.engine)
        ->SendMissileExplosioinClientRpc(std::nullopt, clientOnServer->GetTransform().Position() + glm::vec3(-2.5f, 0.5f, 1.5f));
    Run(0.2);
    Capture("explosion");

    // The tank has already lost 3, so a full bar of damage is enough whatever it has left.
    clientOnServer->TakeDamage(PlayerMove::kFullHealth);
    Run(1.5);
    Capture("dead_tank");

    // The host's tank at the far wall: its name reads smaller and fainter than the near one's.
    hostTank.SetPosition({1.5f, hostTank.Position().y, arena_geometry::kHalfSize - 1.0f});
    Run(1.0);
    Capture("far_label");
    // Looks for a label with exactly this text among the commands of the client's last frame. The
    // result points into that list, so no frame may run between the lookup and the checks.
    const auto labelOf = [this](const char* name) -> const GuiPass::Command* {
        for (const GuiPass::Command& command : GuiPass::Of(*client.engine).Commands()) {
            if (command.kind == GuiPass::Command::Kind::Label && command.text == name) return &command;
        }
        return nullptr;
    };
    // The client's own tank is player 1 and stands near the camera; the host's, player 0, was just
    // moved to the far wall.
    const GuiPass::Command* near = labelOf("Player 1");
    const GuiPass::Command* far = labelOf("Player 0");
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    EXPECT_LT(far->fontSize, near->fontSize);
    EXPECT_LT(far->color.a, near->color.a);
}

// Two landscape windows and a portrait one, so that the points checked above must fall inside the
// picture in both shapes.
INSTANTIATE_TEST_SUITE_P(WindowSizes, ArenaLookScreenshotTest,
                         ::testing::Values(Size{1280, 720}, Size{800, 500}, Size{720, 1280}),
                         [](const ::testing::TestParamInfo<Size>& size) {
                             return std::to_string(size.param.width) + "x" + std::to_string(size.param.height);
                         });

}  // namespace
}  // namespace arena
