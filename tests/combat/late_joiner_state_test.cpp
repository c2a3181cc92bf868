/*
 * Checks that a peer joining a running match builds the same state as the peers already in it. The
 * fixture connects a host and a client; a test then changes something on the host, calls Join to
 * bring in the third peer, and reads that peer's copies. The change has to come before Join, since
 * afterwards it would reach the newcomer as an ordinary live update.
 */
#include <gtest/gtest.h>

#include "combat_peer.h"
#include "enemies/enemy.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/collider.h"
#include "platform/render/animator.h"
#include "player/player_move.h"

namespace arena {
namespace {

using combat_testing::CombatPeer;
using combat_testing::HostAndClient;
using combat_testing::PrizeName;
using combat_testing::StepUntil;

// A match under way that a third peer joins: what it shows must be what the others show.
class LateJoinerStateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(match.Connect()); }

    // Steps the three peers together so the host can answer while the first client keeps running.
    // It waits for characters 0 and 1, those of the host and the first client, and not for the
    // newcomer's own.
    bool Join() {
        late.transport->SetConnectionData("127.0.0.1", match.host.transport->BoundPort());
        if (!late.runtime->StartClient()) return false;
        return StepUntil({&match.host, &match.client, &late}, [&] {
            return late.runtime->IsConnectedClient() && late.Character(0) != nullptr && late.Character(1) != nullptr;
        });
    }

    HostAndClient match;
    CombatPeer late;
};

TEST_F(LateJoinerStateTest, StandingCharactersAreWhereTheyStandFromTheFirstFrame) {
    ASSERT_TRUE(Join());
    // No step runs between Join and these reads, so a copy that started elsewhere and slid into
    // place would fail.
    EXPECT_LT(glm::distance(late.Character(0)->GetTransform().Position(), glm::vec3(-5.0f, 0.0f, -5.0f)), 0.01f);
    EXPECT_LT(glm::distance(late.Character(1)->GetTransform().Position(), glm::vec3(5.0f, 0.0f, -5.0f)), 0.01f);
}

TEST_F(LateJoinerStateTest, ADeadCharacterIsDeadOnTheJoinersCopy) {
    match.host.Character(1)->TakeDamage(100);
    // The first client sees the death before the third peer connects, so the joiner meets a death
    // that is already settled.
    ASSERT_TRUE(match.Until([&] { return match.client.Character(1)->IsDeath; }));
    ASSERT_TRUE(Join());
    PlayerMove& copy = *late.Character(1);
    EXPECT_EQ(copy.Health.Value(), 0);
    EXPECT_TRUE(copy.IsDeath) << "its name shows yellow and the status file says it is not alive";
    ASSERT_NE(copy._ring.Get(), nullptr);
    EXPECT_TRUE(copy._ring->ActiveSelf());
    EXPECT_FALSE(late.Character(0)->IsDeath);
    EXPECT_FALSE(late.Character(0)->_ring->ActiveSelf());
}

TEST_F(LateJoinerStateTest, ADyingEnemyIsDyingOnTheJoinersCopy) {
    ReplicatedObject& spawned = match.host.Spawn(enemy_templates::kGrunt, {2.0f, 0.0f, 3.0f}, 180.0f);
    const NetworkObjectId id = spawned.NetworkObjectId();
    ASSERT_TRUE(match.Until([&] { return match.client.CopyOf<Enemy>(id) != nullptr; }));
    spawned.Object().GetComponent<Enemy>()->Death();
    match.Steps(5);
    // The join has to finish inside the two seconds before the dead enemy is removed, or there
    // would be no copy left to read.
    ASSERT_TRUE(Join());
    Enemy* copy = late.CopyOf<Enemy>(id);
    ASSERT_NE(copy, nullptr) << "it is still there for the rest of its two seconds";
    EXPECT_TRUE(copy->m_Death);
    EXPECT_FALSE(copy->Object().GetComponent<CapsuleCollider>()->enabled);
    EXPECT_EQ(copy->Object().GetComponent<Animator>()->CurrentState(), "die");
    // It goes with the others.
    EXPECT_TRUE(StepUntil({&match.host, &match.client, &late}, [&] { return late.CopyOf<Enemy>(id) == nullptr; }));
}

TEST_F(LateJoinerStateTest, AnEnemysSizeFromAPrizeIsSeenByEveryClient) {
    ReplicatedObject& spawned = match.host.Spawn(enemy_templates::kGrunt, {2.0f, 0.0f, 3.0f}, 180.0f);
    const NetworkObjectId id = spawned.NetworkObjectId();
    ASSERT_TRUE(match.Until([&] { return match.client.CopyOf<Enemy>(id) != nullptr; }));
    ReplicatedObject& prize = match.host.Spawn(PrizeName(Prize::Missile), {2.0f, 0.0f, 3.0f});
    spawned.Object().GetComponent<Enemy>()->OnTriggerContact(*prize.Object().GetComponent<Collider>());
    const glm::vec3 scaled = spawned.GetTransform().localScale;
    // Without a real change of size, the comparisons below would pass on the default scale and
    // prove nothing.
    ASSERT_NE(scaled, glm::vec3(1.0f));
    EXPECT_TRUE(match.Until([&] { return match.client.CopyOf<Enemy>(id)->GetTransform().localScale == scaled; }));
    ASSERT_TRUE(Join());
    EXPECT_EQ(late.CopyOf<Enemy>(id)->GetTransform().localScale, scaled);
}

}  // namespace
}  // namespace arena
