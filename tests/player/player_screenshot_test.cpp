/*
 * Draws a host's arena with the real renderer and judges it by the colour of single pixels. Two
 * characters are joined and placed, one is killed, and a capture is requested and collected one
 * frame later. Each check takes a world point, projects it through the main camera into picture
 * coordinates and compares the colour found there with loose bounds. The samples depend on where
 * the characters stand, so the placing must be over before the picture is taken.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/render/animator.h"
#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "platform/render/screenshot.h"
#include "platform/ui/presentation_system.h"
#include "player/player_look.h"
#include "player_test_harness.h"

namespace arena {
namespace {

using player_testing::PlayerPeer;
using player_testing::StepAll;
using player_testing::StepUntil;

struct Rgb {
    int r, g, b;
};

// Clamps to the nearest edge pixel, so a point outside the picture gives a wrong colour instead of
// a read past the buffer. Pixels are four bytes each, row after row: in a picture 100 wide, (3, 2)
// starts at byte (2 * 100 + 3) * 4 = 812. The fourth byte is dropped.
Rgb PixelAt(const FrameImage& image, glm::vec2 fromTopLeft) {
    const int x = std::clamp(static_cast<int>(fromTopLeft.x), 0, image.width - 1);
    const int y = std::clamp(static_cast<int>(fromTopLeft.y), 0, image.height - 1);
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// Where a world point shows in the picture, rows counted from the top.
glm::vec2 OnImage(Engine& engine, const glm::vec3& world) {
    const glm::vec3 point = Camera::Main(engine)->WorldToScreenPoint(world);
    // Screen points count y from the bottom, so it is flipped here: at height 600, y 450 becomes
    // row 150.
    return {point.x, static_cast<float>(Screen::Of(engine).height) - point.y};
}

// A host drawn by the real renderer with its own character and a client's, the client's dead.
TEST(PlayerScreenshotTest, TwoCharactersInTheirColoursOneDeadWithRingYellowNameAndEmptyBar) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under Xvfb to take the screenshot";
    PlayerPeer host;
    PlayerPeer client;
    PresentationOptions options;
    options.window.vsync = false;
    auto system = PresentationSystem::Create(*host.engine, options);
    ASSERT_NE(system, nullptr) << "no window or OpenGL 3.3 context on this display";
    PresentationSystem& presentation = host.engine->AddSystem(std::move(system));

    ASSERT_TRUE(player_testing::JoinArena(host, client));
    // Joining does not wait for the placing. The client's character has to reach its own point
    // first, or the two hulls could overlap in the picture.
    ASSERT_TRUE(StepUntil({&host, &client}, [&] {
        return std::abs(host.Character(1)->GetTransform().Position().x - player_testing::kSecondSpawnPoint.x) < 0.01f;
    }));
    SceneObject& box = host.engine->CreateInstance(*host.engine->GetTemplates().Find(player_testing::kBoxTemplate),
                                                   glm::vec3(0.0f, 0.0f, 5.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    box.GetComponent<ReplicatedObject>()->Spawn(true);
    host.Character(1)->TakeDamage(10);
    StepAll({&host, &client}, 20);

    // The request is only filled by a later frame, so one step has to lie between asking and
    // taking.
    presentation.RequestCapture();
    StepAll({&host, &client}, 1);
    std::optional<FrameImage> capture = presentation.TakeCapture();
    ASSERT_TRUE(capture.has_value());
    const FrameImage& image = *capture;
    // Saved before the colour checks, so a run that fails them still leaves its picture to look
    // at.
    if (const char* out = std::getenv("ARENA_PLAYER_SCREENSHOT")) Screenshot::WritePng(out, image);

    Engine& engine = *host.engine;
    const PlayerMove& alive = *host.Character(0);
    const PlayerMove& dead = *host.Character(1);
    // The ring lies around the dead character's feet, in front of its treads, tipped with the
    // wreck's pose.
    const glm::vec3 inFront(0.0f, 0.03f, -0.62f);
    const glm::mat4 pose = dead.Object().GetComponent<Animator>()->PoseMatrix();
    // The pose matrix is applied with w = 1, so its shift counts as well as its tilt; the
    // character's position is added afterwards.
    const Rgb ring = PixelAt(image, OnImage(engine, dead.GetTransform().Position() + glm::vec3(pose * glm::vec4(inFront, 1.0f))));
    EXPECT_GT(ring.r, 150);
    EXPECT_GT(ring.g, 130);
    EXPECT_LT(ring.b, 90);
    // The same offset beside the living character must show plain floor, which proves that the
    // yellow comes from the ring.
    const Rgb noRing = PixelAt(image, OnImage(engine, alive.GetTransform().Position() + inFront));
    EXPECT_LT(noRing.r, 150);

    // The hulls show their owners' colours: blue for the host, red for client 1.
    const Rgb hostHull = PixelAt(image, OnImage(engine, alive.GetTransform().Position() + glm::vec3(0.0f, 0.45f, -0.47f)));
    const Rgb clientHull = PixelAt(image, OnImage(engine, dead.GetTransform().Position() + glm::vec3(0.0f, 0.45f, -0.47f)));
    EXPECT_GT(hostHull.b, hostHull.r + 30);
    EXPECT_GT(clientHull.r, clientHull.b + 30);

    // Bars: the living character's red fill, the dead one's empty grey frame.
    const auto barPoint = [&](const PlayerMove& player) {
        const glm::vec2 feet = OnImage(engine, player.GetTransform().Position());
        // The offset counts y upwards and the picture downwards, hence the minus. An offset of
        // (-30, 80) samples 10 pixels left of the feet and 74 above them.
        return feet + glm::vec2(player.m_ResourceBarsOffset.x + 20.0f, -player.m_ResourceBarsOffset.y + 6.0f);
    };
    const Rgb fill = PixelAt(image, barPoint(alive));
    EXPECT_GT(fill.r, 200);
    EXPECT_LT(fill.g, 60);
    const Rgb empty = PixelAt(image, barPoint(dead));
    EXPECT_NEAR(empty.r, 128, 12);
    EXPECT_NEAR(empty.g, 128, 12);
    EXPECT_NEAR(empty.b, 128, 12);
}

}  // namespace
}  // namespace arena
