#include <gtest/gtest.h>

#include "combat/player_bullet.h"

#include "player_test_harness.h"

namespace arena {
namespace {

using player_testing::PlayerPeer;
using player_testing::StepAll;
using player_testing::StepUntil;

// A host and a joined client, the host counting the client's fire requests.
class PlayerFireRequest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(player_testing::JoinArena(host, client));
        StepAll({&host, &client}, 10);
        host.engine->PerEngine<RemoteCallTable>().ReplaceServerRpc<PlayerMove, glm::vec3, glm::vec3, std::int32_t>(
            player_calls::kFireServerRpc, true,
            [this](PlayerMove& self, const glm::vec3& pos, const glm::vec3& rota, std::int32_t type) {
                ++requests;
                self.FireServerRpc(pos, rota, type);
            });
    }

    PlayerPeer host{true};
    PlayerPeer client{true};
    int requests = 0;
};

// The server answers a client's fire request a little later; a press meanwhile waits for the
// shot instead of asking again for one the server would refuse.
TEST_F(PlayerFireRequest, AClientAsksOnceAndAPressMeanwhileWaitsForItsShot) {
    PlayerMove& own = *client.Character(1);
    // The client alone runs frames: its request is out, the server has not answered yet.
    client.FireButton().pressed = true;
    client.Step();
    EXPECT_FALSE(client.FireButton().pressed);
    EXPECT_GE(own.m_FireSentAt, 0.0);
    client.FireButton().pressed = true;
    for (int i = 0; i < 5; ++i) client.Step();
    EXPECT_TRUE(client.FireButton().pressed) << "the press waits for the shot";

    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return own.m_MyBullet.Get() != nullptr; }));
    EXPECT_LT(own.m_FireSentAt, 0.0);
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(host.log->ContainsSubstring("Refused FireServerRpc"));
}

// Once the owner has reported its shot's end, the next press asks at once: the report goes
// ahead of the request, so the server has ended the shot when the request comes.
TEST_F(PlayerFireRequest, AReportedEndFreesTheNextShotBeforeTheServerAnswers) {
    PlayerMove& own = *client.Character(1);
    client.FireButton().pressed = true;
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return own.m_MyBullet.Get() != nullptr && own.m_FireSentAt < 0.0; }));
    PlayerBullet* shot = own.m_MyBullet->GetComponent<PlayerBullet>();
    ASSERT_NE(shot, nullptr);
    shot->DestroyBulletOnClient();
    EXPECT_TRUE(shot->EndReported());
    client.FireButton().pressed = true;
    client.Step();
    EXPECT_FALSE(client.FireButton().pressed) << "asked before the server's answer";
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return own.m_FireSentAt < 0.0; }));
    EXPECT_EQ(requests, 2);
    EXPECT_FALSE(host.log->ContainsSubstring("Refused"));
    std::size_t shots = 0;
    for (const auto& [id, object] : host.runtime->SpawnedObjects()) {
        shots += object->Object().GetComponent<PlayerBullet>() != nullptr ? 1 : 0;
    }
    EXPECT_EQ(shots, 1u) << "the first has ended on the server";
}

// A request the server never answers holds the button only a while.
TEST_F(PlayerFireRequest, AnUnansweredRequestFreesThePressAfterAWhile) {
    PlayerMove& own = *client.Character(1);
    const double sentAt = client.engine->GetTime().time;
    own.m_FireSentAt = sentAt;
    client.FireButton().pressed = true;
    while (client.engine->GetTime().time - sentAt < PlayerMove::kFireAnswerSeconds - 0.1) client.Step();
    EXPECT_TRUE(client.FireButton().pressed);
    for (int i = 0; i < 15; ++i) client.Step();
    EXPECT_FALSE(client.FireButton().pressed) << "a while after the request, the press goes off";
}

}  // namespace
}  // namespace arena
