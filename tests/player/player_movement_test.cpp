/*
 * Checks how a held stick becomes turning, walking, footsteps and run requests, and how a client's
 * walk reaches the host. The host-only tests count frames of 0.02 s and compare headings and
 * distances with worked values, so a change of the step length or the speeds changes the expected
 * numbers. A stick keeps its value over the frames until it is set again or released. The tests
 * with a client wait for both copies to agree on the position before they start measuring.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/sound_source.h"
#include "platform/render/animator.h"
#include "player_test_harness.h"

namespace arena {
namespace {

using player_testing::HoldStick;
using player_testing::PlayerPeer;
using player_testing::ReleaseStick;
using player_testing::StepUntil;

// A host alone in the arena, its character placed and standing on the floor.
class HostMovementTest : public ::testing::Test {
protected:
    void SetUp() override {
        player = host.HostAloneInArena(1);
        ASSERT_NE(player, nullptr);
        ASSERT_NE(player->joystick.Get(), nullptr);
        // The character comes to rest in these frames, so that `start` is a position it keeps
        // while no input comes.
        for (int i = 0; i < 10; ++i) host.Step();
        start = player->GetTransform().Position();
        // Count the server's handling of run requests.
        host.engine->PerEngine<RemoteCallTable>().ReplaceServerRpc<PlayerMove, bool>(
            player_calls::kRunServerRpc, true, [this](PlayerMove& self, bool isRun) {
                runRequests.push_back(isRun);
                // Passing the call on keeps the run flag working while the requests are recorded.
                self.RunServerRpc(isRun);
            });
    }

    // In degrees about the vertical axis: 0 looks along +z and 90 along +x.
    float Heading() const { return player->GetTransform().EulerAngles().y; }
    bool FootstepsPlaying() const { return player->moveAudio->IsPlaying(); }
    bool Running() const { return player->animator->GetBool("isRun"); }

    PlayerPeer host;
    PlayerMove* player = nullptr;
    glm::vec3 start{0.0f};
    // Holds the requests in the order the server handled them, so a repeated or missing one shows
    // up in the comparison.
    std::vector<bool> runRequests;
};

TEST_F(HostMovementTest, AStickToTheRightTurnsTheCharacterAQuarterInAbout0157Seconds) {
    ASSERT_NEAR(Heading(), 0.0f, 0.01f);
    HoldStick(host.Stick(), {1.0f, 0.0f});
    for (int i = 0; i < 7; ++i) host.Step();
    // Seven steps of 0.02 s turn 1.4 radians; the eighth reaches the stick's direction.
    EXPECT_NEAR(Heading(), glm::degrees(1.4f), 0.05f);
    // The character walks while it turns, so part of the way goes along its old heading, +z, and
    // part already towards +x.
    const glm::vec3 turning = player->GetTransform().Position();
    EXPECT_GT(turning.z, start.z + 0.05f);
    EXPECT_GT(turning.x, start.x + 0.01f);
    // A quarter turn is 1.571 radians, so 0.171 are left, less than a full step of 0.2. The turn
    // must end on the stick's direction instead of overshooting to about 91.7 degrees.
    host.Step();
    EXPECT_NEAR(Heading(), 90.0f, 0.05f);
    // Ten frames are 0.2 s, which at 2.5 units per second gives about 0.5 units along x; the limit
    // of 0.4 leaves some room.
    for (int i = 0; i < 10; ++i) host.Step();
    const glm::vec3 along = player->GetTransform().Position();
    EXPECT_NEAR(along.z, player->GetTransform().Position().z, 1e-4f);
    EXPECT_GT(along.x, turning.x + 0.4f);
    EXPECT_NEAR(glm::distance(player->_movement, glm::vec3(1.0f, 0.0f, 0.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(player->_rotation * glm::vec3(0, 0, 1), glm::vec3(1, 0, 0)), 0.0f, 1e-4f);
}

TEST_F(HostMovementTest, TheTemplateWalksTwoAndAHalfUnitsPerSecondAndTheSpeedIsHalvedWhileDead) {
    EXPECT_FLOAT_EQ(player->m_MoveSpeed, PlayerTemplateTuning::kMoveSpeed);
    HoldStick(host.Stick(), {0.0f, 1.0f});
    // The first frame with the stick held is kept out of the measured distance. The 50 frames that
    // follow make up one second.
    host.Step();
    const float z0 = player->GetTransform().Position().z;
    for (int i = 0; i < 50; ++i) host.Step();
    EXPECT_NEAR(player->GetTransform().Position().z - z0, 2.5f, 0.01f);

    player->m_MoveSpeed = 60.0f;
    // The new m_MoveSpeed shows in _speed only after a frame has run. At 60 the character covers
    // 1.2 units in a second, a fiftieth of the speed.
    host.Step();
    EXPECT_FLOAT_EQ(player->_speed, 60.0f);
    const float z1 = player->GetTransform().Position().z;
    for (int i = 0; i < 50; ++i) host.Step();
    EXPECT_NEAR(player->GetTransform().Position().z - z1, 1.2f, 0.01f);

    player->TakeDamage(10);
    ASSERT_TRUE(player->IsDeath);
    // The only character's death ends the match; a dead character walks on in a running one.
    ASSERT_TRUE(player->_isGameOver);
    // With this flag set the character would not move at all, so it is cleared by hand to measure
    // the walk of a dead one: speed 30 and 0.6 units in a second.
    player->_isGameOver = false;
    host.Step();
    EXPECT_FLOAT_EQ(player->_speed, 30.0f);
    const float z2 = player->GetTransform().Position().z;
    for (int i = 0; i < 50; ++i) host.Step();
    EXPECT_NEAR(player->GetTransform().Position().z - z2, 0.6f, 0.01f);
}

TEST_F(HostMovementTest, ReleasingTheStickStopsFootstepsAndSendsExactlyOneRunFalse) {
    HoldStick(host.Stick(), {-0.6f, 0.8f});
    for (int i = 0; i < 10; ++i) host.Step();
    EXPECT_TRUE(FootstepsPlaying());
    EXPECT_TRUE(Running());
    // Ten frames of walking give a single request: one is sent when running starts or stops, not
    // in each frame.
    EXPECT_EQ(runRequests, std::vector<bool>{true});
    ReleaseStick(host.Stick());
    // One frame lets the release take effect; from here on, position and facing must stay as they
    // are.
    host.Step();
    const glm::vec3 stopped = player->GetTransform().Position();
    const glm::quat facing = player->GetTransform().Rotation();
    for (int i = 0; i < 10; ++i) host.Step();
    EXPECT_FALSE(FootstepsPlaying());
    EXPECT_FALSE(Running());
    EXPECT_EQ(runRequests, (std::vector<bool>{true, false}));
    EXPECT_LT(glm::distance(player->GetTransform().Position(), stopped), 1e-4f);
    EXPECT_EQ(player->GetTransform().Rotation(), facing);
}

TEST_F(HostMovementTest, ATinyStickValueCountsAsInputButKeepsTheFacing) {
    const glm::quat facing = player->GetTransform().Rotation();
    // The value is above zero, so footsteps and the run flag start, but it is too small to give a
    // direction: _movement stays exactly zero and the character neither turns nor walks off.
    HoldStick(host.Stick(), {0.000005f, 0.0f});
    ASSERT_GT(host.Stick().Horizontal(), 0.0f);
    for (int i = 0; i < 5; ++i) host.Step();
    EXPECT_TRUE(FootstepsPlaying());
    EXPECT_TRUE(Running());
    EXPECT_EQ(player->_movement, glm::vec3(0.0f));
    EXPECT_EQ(player->GetTransform().Rotation(), facing);
    EXPECT_LT(glm::distance(player->GetTransform().Position(), start), 1e-3f);
}

TEST_F(HostMovementTest, ACharacterWhoseMatchIsOverDoesNotMove) {
    player->_isGameOver = true;
    HoldStick(host.Stick(), {0.0f, 1.0f});
    for (int i = 0; i < 10; ++i) host.Step();
    EXPECT_LT(glm::distance(player->GetTransform().Position(), start), 1e-4f);
    EXPECT_FALSE(FootstepsPlaying());
    // The held stick must not even announce a run to the server.
    EXPECT_TRUE(runRequests.empty());
}

TEST(PlayerMovementTest, TheOwnersWalkReachesEveryOtherPeerWithTheRunFlag) {
    PlayerPeer host;
    PlayerPeer client;
    ASSERT_TRUE(player_testing::JoinArena(host, client));
    // The host's copy first has to arrive at the spawn point, as its position is later measured
    // against where the owner's walk began.
    ASSERT_TRUE(StepUntil({&host, &client}, [&] {
        return std::abs(host.Character(1)->GetTransform().Position().x - player_testing::kSecondSpawnPoint.x) < 0.01f;
    }));
    PlayerMove& own = *client.Character(1);
    PlayerMove& seen = *host.Character(1);
    const glm::vec3 from = own.GetTransform().Position();
    HoldStick(client.Stick(), {0.0f, 1.0f});
    // Forty frames are 0.8 s, about 2 units at the normal speed, so the limit of 1.5 allows for a
    // slower start.
    player_testing::StepAll({&host, &client}, 40);
    const glm::vec3 walked = own.GetTransform().Position();
    EXPECT_GT(walked.z - from.z, 1.5f);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return seen.animator->GetBool("isRun") && own.animator->GetBool("isRun"); }));
    ReleaseStick(client.Stick());
    // Position and run flag may arrive in different frames, so the wait covers both on both peers.
    ASSERT_TRUE(StepUntil({&host, &client}, [&] {
        return glm::distance(seen.GetTransform().Position(), own.GetTransform().Position()) < 0.01f &&
               !own.animator->GetBool("isRun") && !seen.animator->GetBool("isRun");
    }));
    EXPECT_GT(seen.GetTransform().Position().z - from.z, 1.5f);
    // Remote copies play no footsteps of their own.
    EXPECT_FALSE(seen.moveAudio->IsPlaying());
    EXPECT_EQ(host.Errors() + client.Errors(), 0);
}

// The server takes a client's character walking flat out, boosted by two colas at once, as the
// walk it is: the top speed its template gives the check covers it, turns and all.
TEST(ClientMovementTest, AClientWalkingFlatOutWithTwoBoostsIsNeverRefused) {
    PlayerPeer host;
    PlayerPeer client;
    ASSERT_TRUE(player_testing::JoinArena(host, client));
    PlayerMove& walker = *client.Character(1);
    // The copies must agree before the boost, so that the walk starts from a position the host
    // already has.
    ASSERT_TRUE(StepUntil({&host, &client}, [&] {
        return glm::distance(host.Character(1)->GetTransform().Position(), walker.GetTransform().Position()) < 0.01f;
    }));
    // What two colas add while both last.
    walker.m_MoveSpeed += 2.0f * 30.0f;
    const glm::vec2 sticks[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}};
    const glm::vec3 start = walker.GetTransform().Position();
    float farthest = 0.0f;
    for (const glm::vec2& stick : sticks) {
        HoldStick(client.Stick(), stick);
        // The four directions lead round a square back towards the start, so the greatest distance
        // on the way is recorded instead of the final one.
        for (int frame = 0; frame < 40; ++frame) {
            player_testing::StepAll({&host, &client});
            farthest = std::max(farthest, glm::distance(walker.GetTransform().Position(), start));
        }
    }
    ReleaseStick(client.Stick());
    // The boost of 60 adds 1.2 units per second to the usual 2.5, so one side of 0.8 s is close to
    // 3 units. Without the boost it would be about 2, which this limit tells apart.
    EXPECT_GT(farthest, 2.5f) << "it walked at its boosted speed";
    EXPECT_TRUE(StepUntil({&host, &client}, [&] {
        return glm::distance(host.Character(1)->GetTransform().Position(), walker.GetTransform().Position()) < 0.01f;
    }));
    EXPECT_FALSE(host.log->ContainsSubstring("Refused a transform"));
}

}  // namespace
}  // namespace arena
