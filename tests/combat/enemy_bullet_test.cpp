/*
 * Fires enemy bullets from the host's network pool along chosen lanes and checks what stops them,
 * what they pass through and what each hit changes on host and client. A bullet counts as finished
 * once it is despawned or inactive, and its last position then tells where it stopped. Targets are
 * placed so that the distance along one axis separates a stop at the right object from a stop too
 * early or a flight past it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat/enemy_bullet.h"
#include "rules/game_names.h"
#include "tests/combat/combat_peer.h"

namespace arena {
namespace {

using combat_testing::CombatPeer;
using combat_testing::HostAndClient;
using combat_testing::kChip;
using combat_testing::kIdentity;
using namespace combat_templates;

constexpr ClientId kClient = 1;

// Server: an enemy bullet from the pool, flying at the velocity, as an enemy fires it.
EnemyBullet& FireEnemyBullet(CombatPeer& server, const glm::vec3& from, const glm::vec3& velocity) {
    // The pool hands out an object that is not yet spawned; Spawn is what makes it appear on the
    // clients. The returned reference can still be read after the hit, because a finished bullet
    // is kept by the pool and not destroyed.
    NetworkObjectPool& pool = *NetworkObjectPool::Singleton(*server.engine);
    ReplicatedObject& bullet = *pool.GetNetworkObject(*server.Templates().Find(kEnemyBullet), from, kIdentity);
    bullet.Object().GetComponent<RigidBody>()->SetVelocity(velocity);
    bullet.Spawn(true);
    return *bullet.Object().GetComponent<EnemyBullet>();
}

bool Flying(const EnemyBullet& bullet) { return bullet.IsSpawned() && bullet.Object().ActiveInHierarchy(); }

TEST(EnemyBullet, HurtsALivingCharacterByTwoAndStopsButPassesADeadOne) {
    for (const bool dead : {false, true}) {
        SCOPED_TRACE(dead ? "dead" : "alive");
        HostAndClient match;
        ASSERT_TRUE(match.Connect());
        PlayerMove& target = *match.host.Character(kClient);
        // Set on the host only. The wait below lets the client learn of the death before the
        // bullet is fired; for the living case it holds at once.
        if (dead) target.Health.SetValue(0);
        const std::int32_t before = target.Health.Value();
        ASSERT_TRUE(match.Until([&] { return match.client.Character(kClient)->IsDeath == dead; }));

        // The target stands at z = -5, so the bullet has 3 units to fly at 15 a second, about 0.2
        // seconds.
        EnemyBullet& bullet = FireEnemyBullet(match.host, {5.0f, 0.5f, -2.0f}, {0.0f, 0.0f, -15.0f});
        const NetworkObjectId id = bullet.NetworkObjectId();
        // Seen on the client first, so that its absence later proves a removal.
        ASSERT_TRUE(match.Until([&] { return match.client.CopyOf<EnemyBullet>(id) != nullptr; }));
        if (!dead) {
            ASSERT_TRUE(match.Until([&] { return !Flying(bullet); }));
            EXPECT_EQ(target.Health.Value(), before - EnemyBullet::kDamage);
            EXPECT_GT(bullet.GetTransform().Position().z, -5.5f) << "it stopped at the character";
            EXPECT_TRUE(match.Until([&] { return match.client.Character(kClient)->Health.Value() == 8; }));
            EXPECT_TRUE(match.Until([&] { return match.client.CopyOf<EnemyBullet>(id) == nullptr; }))
                << "back in the pool on every peer";
        } else {
            // One unit beyond the centre of the dead character, so the bullet has really gone
            // through.
            ASSERT_TRUE(match.Until([&] { return bullet.GetTransform().Position().z < -6.0f; }));
            EXPECT_TRUE(Flying(bullet)) << "it flies on through the dead character";
            EXPECT_EQ(target.Health.Value(), 0);
        }
    }
}

TEST(EnemyBullet, RemovesAChipEverywhereStopsAtUntaggedObjectsAndPassesChipsDebrisAndEnemies) {
    HostAndClient match;
    ASSERT_TRUE(match.Connect());
    ReplicatedObject& chip = match.host.Spawn(kChip, {0.0f, 0.5f, 2.0f});
    const NetworkObjectId chipId = chip.NetworkObjectId();
    ASSERT_TRUE(match.Until([&] { return match.client.CopyOf<ReplicatedObject>(chipId) != nullptr; }));
    EnemyBullet& first = FireEnemyBullet(match.host, {0.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 15.0f});
    ASSERT_TRUE(match.Until([&] { return !Flying(first); }));
    EXPECT_EQ(match.host.CopyOf<ReplicatedObject>(chipId), nullptr);
    EXPECT_TRUE(match.Until([&] { return match.client.CopyOf<ReplicatedObject>(chipId) == nullptr; }));
    // Removing a chip shows neither an impact effect nor a hit sound on either peer.
    for (CombatPeer* peer : {&match.host, &match.client}) {
        EXPECT_EQ(peer->CountActive(CombatPeer::Clone(kBulletImpact)), 0u) << "no particles";
        EXPECT_EQ(peer->CountActive(CombatPeer::Clone(kHitAudio)), 0u) << "no sound";
    }

    // Debris and another enemy on the way, an untagged post behind them.
    match.host.Obstacle("Chips", {3.0f, 0.5f, 1.0f});
    match.host.Spawn(enemy_templates::kGrunt, {3.0f, 0.0f, 2.5f});
    match.host.Obstacle("Untagged", {3.0f, 0.5f, 4.5f});
    match.Steps(2);
    // A separate lane at x = 3, clear of the first bullet's path.
    EnemyBullet& second = FireEnemyBullet(match.host, {3.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 15.0f});
    ASSERT_TRUE(match.Until([&] { return !Flying(second); }));
    // The post is a unit cube centred at z = 4.5, so its front face is at 4. The debris ends at
    // 1.5 and the enemy stands at 2.5, so a stop beyond 3.5 shows that both were passed.
    EXPECT_GT(second.GetTransform().Position().z, 3.5f) << "stopped only at the post";
    EXPECT_LT(second.GetTransform().Position().z, 4.5f);
}

TEST(EnemyBullet, ACrystalBurstsOnEveryClientFirstAndKindOneThenEndsTheMatch) {
    for (const combat_testing::CrystalCase& c : combat_testing::kCrystalCases) {
        SCOPED_TRACE(c.crystal);
        combat_testing::CrystalMatch match;
        ASSERT_TRUE(match.Connect(c.crystal, {0.0f, 0.5f, 2.0f}));

        FireEnemyBullet(match.host, {0.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 15.0f});
        // The chips show that the burst has run on the client.
        ASSERT_TRUE(match.Until([&] { return match.client.CountActive(CombatPeer::Clone(c.chips)) == 1; }));
        // Five more frames give a game-over call time to arrive, or, for kind 2, time to show up
        // where none is expected.
        match.Steps(5);
        EXPECT_EQ(match.host.CountLines("gameover"), c.endsMatch ? 1u : 0u);
        const std::vector<std::string> expected =
            c.endsMatch ? std::vector<std::string>{"burst 1", "game over"} : std::vector<std::string>{"burst 2"};
        EXPECT_EQ(match.order, expected);
        EXPECT_EQ(match.host.CopyOf<Crystal>(match.crystal), nullptr);
        EXPECT_TRUE(match.Until([&] { return match.client.CopyOf<Crystal>(match.crystal) == nullptr; }));
    }
}

TEST(EnemyBullet, ABulletThatTouchesNothingGoesBackToThePoolOnceItLeavesTheArena) {
    // No spawner is asked for, so the scene has no walls and nothing stands in the bullet's way
    // along x.
    CombatPeer host;
    ASSERT_TRUE(host.runtime->StartHost());
    EnemyBullet& bullet = FireEnemyBullet(host, {0.0f, 0.5f, 0.0f}, {15.0f, 0.0f, 0.0f});
    ASSERT_TRUE(combat_testing::StepUntil({&host}, [&] { return !Flying(bullet); }));
    const float x = bullet.GetTransform().Position().x;
    EXPECT_GT(x, arena_geometry::kProjectileLimit);
    // At 15 units a second, half a unit is a thirtieth of a second of flight.
    EXPECT_LT(x, arena_geometry::kProjectileLimit + 0.5f) << "taken back as soon as it is out";
    // The pooled object keeps no speed from its last flight, so its next use starts at rest.
    EXPECT_EQ(bullet.m_Rigidbody->Velocity(), glm::vec3(0.0f));
}

}  // namespace
}  // namespace arena
