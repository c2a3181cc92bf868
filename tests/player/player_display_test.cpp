/*
 * Checks what a player sees of the characters: name and health bar overhead, the hull's colour and
 * pose, the own marker, and the camera that follows. The tests read draw data instead of pixels:
 * OverheadOf searches the commands of the last GUI pass, and DrawnHull gathers the render list on
 * the spot. A change of health therefore needs a step before its effect can be read.
 * PlayerFollowTest adds a camera to the same lone host, while the tests with two peers damage or
 * move the host's copy and wait for the client.
 */
#include <gtest/gtest.h>

#include "platform/render/animator.h"
#include "platform/render/camera.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_list.h"
#include "platform/render/screen.h"
#include "world/overhead_bar.h"
#include "platform/ui/gui_pass.h"
#include "player/player_follow.h"
#include "player_test_harness.h"

namespace arena {
namespace {

using player_testing::PlayerPeer;
using player_testing::StepAll;
using player_testing::StepUntil;

// Green is 235/255 and blue 4/255, written out in full because the colours are compared exactly.
const glm::vec4 kYellow(1.0f, 0.92156863f, 0.015686275f, 1.0f);
const glm::vec4 kWhite(1.0f);
// The local player's own name.
const glm::vec4 kOwn(0.45f, 1.0f, 0.85f, 1.0f);

// What one character drew in the last GUI pass: its name label and the two bar textures.
struct Overhead {
    const GuiPass::Command* label = nullptr;
    const GuiPass::Command* frame = nullptr;
    const GuiPass::Command* fill = nullptr;
};

// Relies on the order of drawing: label, then frame, then fill. The pointers lead into the pass's
// own list, so they are good until the next frame and have to be fetched again after a step. With
// no such label, all three are null.
Overhead OverheadOf(PlayerPeer& peer, const std::string& name) {
    Overhead found;
    const std::vector<GuiPass::Command>& commands = GuiPass::Of(*peer.engine).Commands();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].kind != GuiPass::Command::Kind::Label || commands[i].text != name) continue;
        found.label = &commands[i];
        // Keeps the reads inside the list: a label at index 4 of 6 commands has no room for both
        // textures, so frame and fill stay null.
        if (i + 2 < commands.size()) {
            found.frame = &commands[i + 1];
            found.fill = &commands[i + 2];
        }
    }
    return found;
}

class HostDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        player = host.HostAloneInArena();
        ASSERT_NE(player, nullptr);
    }

    PlayerPeer host;
    PlayerMove* player = nullptr;
};

TEST_F(HostDisplayTest, TheNameAndHealthBarSitAtTheCharactersScreenPointWithExactSizesAndColours) {
    player->TakeDamage(3);
    host.Step();
    const Overhead drawn = OverheadOf(host, "Player 0");
    ASSERT_NE(drawn.label, nullptr);
    ASSERT_NE(drawn.fill, nullptr);
    const glm::vec3 p = Camera::Main(*host.engine)->WorldToScreenPoint(player->GetTransform().Position());
    // Screen points count from the bottom and GUI rectangles from the top, hence the subtraction:
    // on a screen 720 high, a point at 500 lands at 220.
    const float height = GuiPass::Of(*host.engine).ScreenHeight();
    EXPECT_EQ(player->_playerName, "Player 0");

    EXPECT_FLOAT_EQ(drawn.label->fontSize, 30.0f);
    EXPECT_EQ(drawn.label->color, kOwn);
    EXPECT_NEAR(drawn.label->rect.x, p.x + player->m_NameLabelOffset.x, 1e-3f);
    EXPECT_NEAR(drawn.label->rect.y, height - (p.y + player->m_NameLabelOffset.y), 1e-3f);
    EXPECT_FLOAT_EQ(drawn.label->rect.width, 300.0f);
    EXPECT_FLOAT_EQ(drawn.label->rect.height, 30.0f);

    ASSERT_EQ(drawn.frame->kind, GuiPass::Command::Kind::Texture);
    EXPECT_EQ(drawn.frame->texture, player->m_Box);
    EXPECT_EQ(drawn.frame->color, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    // The frame is a border of one pixel around the fill: it starts one pixel further left and up,
    // and measures 80 + 2 by 13 + 2.
    EXPECT_NEAR(drawn.frame->rect.x, p.x + player->m_ResourceBarsOffset.x - 1.0f, 1e-3f);
    EXPECT_NEAR(drawn.frame->rect.y, height - (p.y + player->m_ResourceBarsOffset.y) - 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(drawn.frame->rect.width, 82.0f);
    EXPECT_FLOAT_EQ(drawn.frame->rect.height, 15.0f);

    EXPECT_EQ(drawn.fill->texture, player->m_Box1);
    EXPECT_EQ(drawn.fill->color, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(drawn.fill->rect.x, drawn.frame->rect.x + 1.0f, 1e-3f);
    EXPECT_NEAR(drawn.fill->rect.y, drawn.frame->rect.y + 1.0f, 1e-3f);
    // Health is 10 - 3 = 7, and 7/10 of 80 pixels is 56.
    EXPECT_FLOAT_EQ(drawn.fill->rect.width, 56.0f);
    EXPECT_FLOAT_EQ(drawn.fill->rect.height, 13.0f);
}

TEST_F(HostDisplayTest, FullHealthFillsEightyPixelsAndNoHealthNone) {
    host.Step();
    EXPECT_FLOAT_EQ(OverheadOf(host, "Player 0").fill->rect.width, 80.0f);
    // More damage than there is health: the width must stop at 0 and not turn negative.
    player->TakeDamage(20);
    host.Step();
    const Overhead dead = OverheadOf(host, "Player 0");
    EXPECT_FLOAT_EQ(dead.fill->rect.width, 0.0f);
    EXPECT_EQ(dead.label->color, kYellow);
}

TEST(PlayerDisplayTest, ADeadCharactersNameIsYellowOnEveryPeerAndAgainWhiteOrTheOwnColourWhenItLives) {
    PlayerPeer host;
    PlayerPeer client;
    ASSERT_TRUE(player_testing::JoinArena(host, client));
    // Damage is dealt to the host's copy, and the client learns of it through replication, hence
    // the wait.
    host.Character(1)->TakeDamage(10);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Character(1)->IsDeath; }));
    // The death may have arrived after that frame's labels were drawn; one more frame draws them
    // in the new state.
    StepAll({&host, &client}, 1);
    for (PlayerPeer* peer : {&host, &client}) {
        // Holds on the client too, where Player 1 is its own character: death outranks the own
        // colour.
        EXPECT_EQ(OverheadOf(*peer, "Player 1").label->color, kYellow);
        EXPECT_EQ(OverheadOf(*peer, "Player 0").label->color, peer == &host ? kOwn : kWhite);
    }
    host.Character(1)->Health.SetValue(3);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return !client.Character(1)->IsDeath; }));
    StepAll({&host, &client}, 1);
    for (PlayerPeer* peer : {&host, &client}) {
        EXPECT_EQ(OverheadOf(*peer, "Player 1").label->color, peer == &client ? kOwn : kWhite);
        // 3 of 10 health is 24 of 80 pixels.
        EXPECT_FLOAT_EQ(OverheadOf(*peer, "Player 1").fill->rect.width, 24.0f);
    }
}

// The hull of a character as this frame draws it: the box drawn nearest the hull's place.
RenderList::Item DrawnHull(PlayerPeer& peer, const PlayerMove& player) {
    const RenderList list = RenderList::Gather(*peer.engine, Screen::Of(*peer.engine));
    // The hull sits 0.36 above the character's origin. Other boxes are drawn as well, so the
    // nearest one to this point is taken.
    const glm::vec3 hull = player.GetTransform().Position() + glm::vec3(0.0f, 0.36f, 0.0f);
    const RenderList::Item* nearest = nullptr;
    for (const RenderList::Item& item : list.items) {
        if (item.shape != Shape::Box) continue;
        if (nearest == nullptr ||
            glm::distance(glm::vec3(item.model[3]), hull) < glm::distance(glm::vec3(nearest->model[3]), hull)) {
            nearest = &item;
        }
    }
    // Returned by value because the list ends with this function. Without a box in it, the result
    // is a default item.
    return nearest != nullptr ? *nearest : RenderList::Item{};
}

// Alpha is left out; for parts between 0 and 1 the sum runs from 0 to 3.
float Brightness(const glm::vec4& colour) { return colour.r + colour.g + colour.b; }

TEST_F(HostDisplayTest, AHitFlashesTheHullForAMomentThenItsColourReturns) {
    host.Step();
    const glm::vec4 before = DrawnHull(host, *player).color;
    player->TakeDamage(2);
    host.Step();
    EXPECT_GT(Brightness(DrawnHull(host, *player).color), Brightness(before) + 0.3f);
    for (int i = 0; i < 15; ++i) host.Step();
    // Exact equality: the flash has to give way to the original colour, not merely fade towards
    // it.
    EXPECT_EQ(DrawnHull(host, *player).color, before);
}

TEST_F(HostDisplayTest, AWreckIsDrawnDarkAndTippedUntilItRevives) {
    host.Step();
    const RenderList::Item alive = DrawnHull(host, *player);
    player->TakeDamage(PlayerMove::kFullHealth);
    // Sixty frames, so that the wreck has had time to tip over before it is looked at.
    for (int i = 0; i < 60; ++i) host.Step();
    const RenderList::Item wreck = DrawnHull(host, *player);
    // If the living hull's parts add up to 1.5, the wreck's must stay below 0.9.
    EXPECT_LT(Brightness(wreck.color), 0.6f * Brightness(alive.color));
    // Tipped: the hull's up axis leans away from the vertical.
    EXPECT_LT(glm::normalize(glm::vec3(wreck.model[1])).y, 0.97f);
    EXPECT_NE(player->Object().GetComponentInChildren<ParticleSystem>()->Particles().size(), 0u);

    player->ResetPlayer();
    for (int i = 0; i < 15; ++i) host.Step();
    const RenderList::Item revived = DrawnHull(host, *player);
    EXPECT_EQ(revived.color, alive.color);
    // The whole matrix is compared, so the revival must undo the tilt completely and leave the
    // character where it was.
    EXPECT_EQ(revived.model, alive.model);
}

TEST(PlayerDisplayTest, OnlyTheLocalPlayersOwnCharacterWearsTheOwnMarker) {
    PlayerPeer host;
    PlayerPeer client;
    ASSERT_TRUE(player_testing::JoinArena(host, client));
    StepAll({&host, &client}, 2);
    for (PlayerPeer* peer : {&host, &client}) {
        // The host is client 0 and the peer that joined is client 1. Each peer looks at both
        // characters and must find the marker on its own one alone.
        const ClientId own = peer == &host ? 0 : 1;
        for (const ClientId owner : {ClientId{0}, ClientId{1}}) {
            EXPECT_EQ(peer->Character(owner)->m_OwnMarker->ActiveSelf(), owner == own) << "owner " << owner;
        }
    }
}

// Where a label's text and a bar lie on the screen, GUI pixels from the top-left.
struct Footprint {
    float left, top, right, bottom;
    // Strict comparisons: parts that merely touch do not overlap, such as a label ending at 30 and
    // a bar starting at 30.
    bool Overlaps(const Footprint& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

TEST(PlayerDisplayTest, TheLabelsAndBarsOfTwoCharactersSideBySideNeverOverlap) {
    PlayerPeer host;
    PlayerPeer client;
    ASSERT_TRUE(player_testing::JoinArena(host, client));
    // From standing on the same spot to well apart; at 0 the two displays would coincide if
    // nothing moved them.
    for (const float apart : {0.0f, 0.8f, 1.4f, 2.5f}) {
        PlayerMove& hosts = *host.Character(0);
        hosts.GetTransform().SetPosition(host.Character(1)->GetTransform().Position() + glm::vec3(apart, 0.0f, 0.0f));
        // The host moves its character directly, and these frames let the new place reach the
        // client before its display is measured.
        StepAll({&host, &client}, 10);
        for (PlayerPeer* peer : {&host, &client}) {
            std::vector<Footprint> parts;
            for (const char* name : {"Player 0", "Player 1"}) {
                const Overhead drawn = OverheadOf(*peer, name);
                ASSERT_NE(drawn.label, nullptr) << name;
                const GuiRect& label = drawn.label->rect;
                const GuiRect& frame = drawn.frame->rect;
                // The label's rectangle has a fixed width that may exceed its text, so the width
                // of the name itself is used.
                parts.push_back({label.x, label.y, label.x + OverheadBar::NameWidth(name), label.y + label.height});
                parts.push_back({frame.x, frame.y, frame.x + frame.width, frame.y + frame.height});
            }
            // Parts 0 and 1 belong to Player 0, parts 2 and 3 to Player 1. The four pairs across
            // the two are tested; a label is not compared with its own bar.
            for (std::size_t a = 0; a < 2; ++a) {
                for (std::size_t b = 2; b < 4; ++b) {
                    EXPECT_FALSE(parts[a].Overlaps(parts[b])) << "apart " << apart << ", parts " << a << " and " << b;
                }
            }
        }
    }
}

class PlayerFollowTest : public HostDisplayTest {
protected:
    PlayerFollow& AddFollower(const glm::vec3& at) {
        SceneObject& camera = host.engine->CreateObject("Follow Camera");
        camera.transform.localPosition = at;
        return camera.AddComponent<PlayerFollow>();
    }
};

TEST_F(PlayerFollowTest, TheCameraClosesAFifthOfTheGapInAFrameOf20MsAndLooksDown40Degrees) {
    PlayerFollow& follow = AddFollower(glm::vec3(5.0f, 2.0f, 1.0f));
    // The first step finds the character and may already move the camera, so the starting point is
    // read after it.
    host.Step();
    ASSERT_EQ(follow._Player.Get(), &player->GetTransform());
    EXPECT_NEAR(follow.GetTransform().EulerAngles().x, 40.0f, 1e-3f);
    EXPECT_NEAR(follow.GetTransform().EulerAngles().y, 0.0f, 1e-3f);
    const glm::vec3 before = follow.GetTransform().Position();
    host.Step(0.02);
    const glm::vec3 target = player->GetTransform().Position() + glm::vec3(0.0f, 10.0f, -10.0f);
    // The share of the gap closed is ten times the frame's length: 10 x 0.02 = 0.2, so a gap of 5
    // shrinks by 1. The target lies 10 above and 10 behind the character.
    const glm::vec3 expected = before + (target - before) * 0.2f;
    EXPECT_LT(glm::distance(follow.GetTransform().Position(), expected), 1e-4f);
}

TEST_F(PlayerFollowTest, AFrameOfATenthOfASecondOrMoreJumpsStraightToTheTarget) {
    PlayerFollow& follow = AddFollower(glm::vec3(-8.0f, 3.0f, 9.0f));
    host.Step();
    host.Step(0.1);
    const glm::vec3 target = player->GetTransform().Position() + glm::vec3(0.0f, 10.0f, -10.0f);
    EXPECT_LT(glm::distance(follow.GetTransform().Position(), target), 1e-4f);
    follow.GetTransform().SetPosition(glm::vec3(30.0f, 0.0f, 0.0f));
    // Ten times 0.2 would be 2 and carry the camera as far past the target as it was short of it,
    // so the share has to stop at 1.
    host.Step(0.2);
    EXPECT_LT(glm::distance(follow.GetTransform().Position(), target), 1e-4f);
}

TEST_F(PlayerFollowTest, AHitOnTheFollowedCharacterShakesTheCameraOffItsPlaceBrieflyAndNoOtherChangeDoes) {
    PlayerFollow& follow = AddFollower(glm::vec3(0.0f, 10.0f, -10.0f));
    // Frames of a tenth of a second put the steady camera right on its target.
    host.Step(0.1);
    const glm::vec3 target = player->GetTransform().Position() + glm::vec3(0.0f, 10.0f, -10.0f);
    const auto offTarget = [&] { return glm::distance(follow.GetTransform().Position(), target); };
    // Health is set without being lowered, which must not shake the camera.
    player->SetHealthServerRpc(PlayerMove::kFullHealth);
    host.Step(0.1);
    EXPECT_LT(offTarget(), 1e-4f);
    player->TakeDamage(1);
    float largest = 0.0f;
    // The shake differs from frame to frame and may pass close to zero, so the largest offset of
    // three frames is kept, while its upper limit is checked in each.
    for (int i = 0; i < 3; ++i) {
        host.Step(0.05);
        largest = std::max(largest, offTarget());
        EXPECT_LE(offTarget(), PlayerFollow::kShakeDistance * 1.5f);
    }
    EXPECT_GT(largest, 0.05f);
    // Long frames again: the shake has run out, and the camera lands on its target.
    host.Step(0.1);
    host.Step(0.1);
    EXPECT_LT(offTarget(), 1e-4f);
}

TEST(PlayerFollowWithoutCharacterTest, ACameraOnAPeerWithoutItsOwnCharacterStaysPut) {
    PlayerPeer server;
    // A server that is not also a player has no character of its own, so there is nobody to
    // follow.
    ASSERT_TRUE(server.runtime->StartServer());
    SceneObject& camera = server.engine->CreateObject("Follow Camera");
    camera.transform.localPosition = glm::vec3(1.0f, 2.0f, 3.0f);
    PlayerFollow& follow = camera.AddComponent<PlayerFollow>();
    for (int i = 0; i < 5; ++i) server.Step();
    EXPECT_EQ(follow._Player.Get(), nullptr);
    EXPECT_EQ(camera.transform.Position(), glm::vec3(1.0f, 2.0f, 3.0f));
}

// Finding the character and moving towards it are separate steps: here the first still happens and
// the second does not.
TEST(PlayerFollowUnwatchedTest, OnAnEngineNobodyWatchesTheCameraStaysPut) {
    PlayerPeer host(false, false);
    PlayerMove* player = host.HostAloneInArena();
    ASSERT_NE(player, nullptr);
    SceneObject& camera = host.engine->CreateObject("Follow Camera");
    camera.transform.localPosition = glm::vec3(1.0f, 2.0f, 3.0f);
    PlayerFollow& follow = camera.AddComponent<PlayerFollow>();
    for (int i = 0; i < 5; ++i) host.Step();
    EXPECT_EQ(follow._Player.Get(), &player->GetTransform()) << "it still knows whom to follow";
    EXPECT_EQ(camera.transform.Position(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(GuiPass::Of(*host.engine).Commands().empty()) << "nor is any overhead display drawn";
}

TEST(JoyButtonTest, APressIsKeptUntilTakenAndAReleaseBeforeTheStepLeavesNone) {
    PlayerPeer peer;
    SceneObject& object = peer.engine->CreateObject("Button");
    TouchButton& button = object.AddComponent<TouchButton>();
    // Both components sit on one object, which is how the button's press and release reach the joy
    // button.
    JoyButton& joy = object.AddComponent<JoyButton>();
    PointerEventData finger;
    finger.pointerId = 7;
    button.Press(finger);
    EXPECT_TRUE(joy.pressed);
    button.Release(finger);
    // No frame has run since the press, so it is dropped before a character could take it.
    EXPECT_FALSE(joy.pressed);
    PointerEventData key;
    // A press from the keyboard goes the same way as one from a finger, and stays set because
    // nothing releases it or takes it.
    key.source = PointerEventData::Source::Key;
    button.Press(key);
    EXPECT_TRUE(joy.pressed);
}

}  // namespace
}  // namespace arena
