#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/ui/gui_pass.h"
#include "player/player_follow.h"
#include "player_test_harness.h"

namespace arena {
namespace {

using player_testing::PlayerPeer;
using player_testing::StepAll;
using player_testing::StepUntil;

const glm::vec4 kYellow(1.0f, 0.92156863f, 0.015686275f, 1.0f);
const glm::vec4 kWhite(1.0f);

// What one character drew in the last GUI pass: its name label and the two bar textures.
struct Overhead {
    const GuiPass::Command* label = nullptr;
    const GuiPass::Command* frame = nullptr;
    const GuiPass::Command* fill = nullptr;
};

Overhead OverheadOf(PlayerPeer& peer, const std::string& name) {
    Overhead found;
    const std::vector<GuiPass::Command>& commands = GuiPass::Of(*peer.engine).Commands();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].kind != GuiPass::Command::Kind::Label || commands[i].text != name) continue;
        found.label = &commands[i];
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
    const float height = GuiPass::Of(*host.engine).ScreenHeight();
    EXPECT_EQ(player->_playerName, "Player 0");

    EXPECT_FLOAT_EQ(drawn.label->fontSize, 30.0f);
    EXPECT_EQ(drawn.label->color, kWhite);
    EXPECT_NEAR(drawn.label->rect.x, p.x + player->m_NameLabelOffset.x, 1e-3f);
    EXPECT_NEAR(drawn.label->rect.y, height - (p.y + player->m_NameLabelOffset.y), 1e-3f);
    EXPECT_FLOAT_EQ(drawn.label->rect.width, 300.0f);
    EXPECT_FLOAT_EQ(drawn.label->rect.height, 30.0f);

    ASSERT_EQ(drawn.frame->kind, GuiPass::Command::Kind::Texture);
    EXPECT_EQ(drawn.frame->texture, player->m_Box);
    EXPECT_EQ(drawn.frame->color, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_NEAR(drawn.frame->rect.x, p.x + player->m_ResourceBarsOffset.x - 1.0f, 1e-3f);
    EXPECT_NEAR(drawn.frame->rect.y, height - (p.y + player->m_ResourceBarsOffset.y) - 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(drawn.frame->rect.width, 82.0f);
    EXPECT_FLOAT_EQ(drawn.frame->rect.height, 15.0f);

    EXPECT_EQ(drawn.fill->texture, player->m_Box1);
    EXPECT_EQ(drawn.fill->color, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(drawn.fill->rect.x, drawn.frame->rect.x + 1.0f, 1e-3f);
    EXPECT_NEAR(drawn.fill->rect.y, drawn.frame->rect.y + 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(drawn.fill->rect.width, 56.0f);
    EXPECT_FLOAT_EQ(drawn.fill->rect.height, 13.0f);
}

TEST_F(HostDisplayTest, FullHealthFillsEightyPixelsAndNoHealthNone) {
    host.Step();
    EXPECT_FLOAT_EQ(OverheadOf(host, "Player 0").fill->rect.width, 80.0f);
    player->TakeDamage(20);
    host.Step();
    const Overhead dead = OverheadOf(host, "Player 0");
    EXPECT_FLOAT_EQ(dead.fill->rect.width, 0.0f);
    EXPECT_EQ(dead.label->color, kYellow);
}

TEST(PlayerDisplayTest, ADeadCharactersNameIsYellowOnEveryPeerAndWhiteAgainWhenItLives) {
    PlayerPeer host;
    PlayerPeer client;
    ASSERT_TRUE(player_testing::JoinArena(host, client));
    host.Character(1)->TakeDamage(10);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Character(1)->IsDeath; }));
    StepAll({&host, &client}, 1);
    for (PlayerPeer* peer : {&host, &client}) {
        EXPECT_EQ(OverheadOf(*peer, "Player 1").label->color, kYellow);
        EXPECT_EQ(OverheadOf(*peer, "Player 0").label->color, kWhite);
    }
    host.Character(1)->Health.SetValue(3);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return !client.Character(1)->IsDeath; }));
    StepAll({&host, &client}, 1);
    for (PlayerPeer* peer : {&host, &client}) {
        EXPECT_EQ(OverheadOf(*peer, "Player 1").label->color, kWhite);
        EXPECT_FLOAT_EQ(OverheadOf(*peer, "Player 1").fill->rect.width, 24.0f);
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
    host.Step();
    ASSERT_EQ(follow._Player.Get(), &player->GetTransform());
    EXPECT_NEAR(follow.GetTransform().EulerAngles().x, 40.0f, 1e-3f);
    EXPECT_NEAR(follow.GetTransform().EulerAngles().y, 0.0f, 1e-3f);
    const glm::vec3 before = follow.GetTransform().Position();
    host.Step(0.02);
    const glm::vec3 target = player->GetTransform().Position() + glm::vec3(0.0f, 10.0f, -10.0f);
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
    host.Step(0.2);
    EXPECT_LT(glm::distance(follow.GetTransform().Position(), target), 1e-4f);
}

TEST(PlayerFollowWithoutCharacterTest, ACameraOnAPeerWithoutItsOwnCharacterStaysPut) {
    PlayerPeer server;
    ASSERT_TRUE(server.runtime->StartServer());
    SceneObject& camera = server.engine->CreateObject("Follow Camera");
    camera.transform.localPosition = glm::vec3(1.0f, 2.0f, 3.0f);
    PlayerFollow& follow = camera.AddComponent<PlayerFollow>();
    for (int i = 0; i < 5; ++i) server.Step();
    EXPECT_EQ(follow._Player.Get(), nullptr);
    EXPECT_EQ(camera.transform.Position(), glm::vec3(1.0f, 2.0f, 3.0f));
}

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
    JoyButton& joy = object.AddComponent<JoyButton>();
    PointerEventData finger;
    finger.pointerId = 7;
    button.Press(finger);
    EXPECT_TRUE(joy.pressed);
    button.Release(finger);
    EXPECT_FALSE(joy.pressed);
    PointerEventData key;
    key.source = PointerEventData::Source::Key;
    button.Press(key);
    EXPECT_TRUE(joy.pressed);
}

}  // namespace
}  // namespace arena
