/*
 * Checks what combat on the server reports to the match rules: credited scores, killed enemies and
 * shattered crystals. Recording rules stand in on the host and keep each report as a line of text,
 * so a test compares the whole list, including its order. Shots are either left to fly into their
 * target or used as a handle on which the server call is made directly, which takes flight time
 * and aim out of the test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat/enemy_bullet.h"
#include "tests/combat/combat_peer.h"
#include "tests/combat/recording_rules.h"

namespace arena {
namespace {

using combat_testing::CombatPeer;
using combat_testing::HostAndClient;
using combat_testing::kIdentity;
using combat_testing::RecordingRules;
using Reports = std::vector<std::string>;

constexpr ClientId kClient = 1;

// Reads the shot from the character's own m_MyBullet on that peer. Gives null when the character
// is not there or holds no shot.
PlayerBullet* LastShot(CombatPeer& peer, ClientId owner) {
    PlayerMove* character = peer.Character(owner);
    SceneObject* shot = character != nullptr ? character->m_MyBullet.Get() : nullptr;
    return shot != nullptr ? shot->GetComponent<PlayerBullet>() : nullptr;
}

// A host alone, its reports going to recording rules.
struct LoneHost {
    // The recording rules are already in place here, since members are initialised before the
    // constructor body runs. GoogleTest's ASSERT macros return from the function and cannot be
    // used in a constructor, hence EXPECT.
    LoneHost() {
        EXPECT_TRUE(host.runtime->StartHost());
        EXPECT_TRUE(combat_testing::StepUntil({&host}, [&] { return host.Character(0) != nullptr; }));
        host.Character(0)->GetTransform().SetPosition({-5.0f, 0.0f, -5.0f});
    }

    // Must stay above the rules, which are built from this peer's engine.
    CombatPeer host;
    RecordingRules rules{*host.engine};
};

TEST(CombatReports, ABulletsKillCreditsTheCharacterThatFiredItByItsNetworkId) {
    HostAndClient match;
    ASSERT_TRUE(match.Connect());
    RecordingRules rules(*match.host.engine);
    const NetworkObjectId enemy = match.host.Spawn(enemy_templates::kGrunt, {0.0f, 0.0f, 0.0f}, 180.0f).NetworkObjectId();
    ASSERT_TRUE(match.Until([&] { return match.client.CopyOf<Enemy>(enemy) != nullptr; }));

    // With zero rotation the shot flies along +z, from z = -3 to the enemy at the origin. The last
    // argument chooses the projectile: 1 is the bullet, 2 the missile.
    match.host.Character(kClient)->Fire({0.0f, 0.5f, -3.0f}, glm::vec3(0.0f), 1);
    ASSERT_TRUE(match.Until([&] { return !rules.reports.empty(); }));
    const NetworkObjectId shooter = match.host.Character(kClient)->NetworkObjectId();
    // The score comes before the kill, and the id is the character's network id, not its client
    // id.
    EXPECT_EQ(rules.reports, (Reports{"CreditScore " + std::to_string(shooter) + " 5", "EnemyKilled"}));
    EXPECT_EQ(&LastShot(match.client, kClient)->m_Player.Get()->transform,
              &match.client.Character(kClient)->GetTransform())
        << "the owner's copy holds its own character";
}

TEST(CombatReports, TheServerHoldsTheCharacterThatFiredAndSetShooterReplacesIt) {
    LoneHost lone;
    PlayerMove& character = *lone.host.Character(0);
    character.Fire({0.0f, 0.5f, -2.0f}, glm::vec3(0.0f), 1);
    PlayerBullet& shot = *LastShot(lone.host, 0);
    EXPECT_EQ(shot.m_Player.Get(), &character.Object());
    SceneObject& other = lone.host.engine->CreateObject("Another Character");
    shot.SetShooter(other);
    EXPECT_EQ(shot.m_Player.Get(), &other);
}

TEST(CombatReports, ABlastCountsEachLivingEnemyAsKilledHurtsCharactersAndCreditsNobody) {
    LoneHost lone;
    Enemy& enemy = *lone.host.Spawn(enemy_templates::kGrunt, {1.0f, 0.0f, 0.0f}).Object().GetComponent<Enemy>();
    lone.host.Step();
    // Fired from z = 5 and away from the enemy, so the missile cannot hit it in flight. The blast
    // comes only from the direct call below, at the point given there.
    lone.host.Character(0)->Fire({0.0f, 0.5f, 5.0f}, glm::vec3(0.0f), 2);
    PlayerBullet& missile = *LastShot(lone.host, 0);
    missile.MissileExplosioinServerRpc({0.0f, 0.5f, 0.0f});
    EXPECT_TRUE(enemy.m_Death);
    EXPECT_EQ(lone.rules.reports, (Reports{"EnemyKilled"}));

    lone.host.Character(0)->GetTransform().SetPosition({-1.0f, 0.0f, 0.0f});
    lone.host.Step();
    missile.MissileExplosioinServerRpc({0.0f, 0.5f, 0.0f});
    EXPECT_EQ(lone.host.Character(0)->Health.Value(), 6);
    // One line after two blasts: the first was about 7.1 units from the character and did not
    // reach it, while the second was about 1.1 units away.
    EXPECT_EQ(lone.host.CountLines("炸弹伤害玩家"), 1u);
    EXPECT_EQ(lone.rules.reports, (Reports{"EnemyKilled"})) << "the dead enemy is passed over";
}

TEST(CombatReports, EveryShatteredCrystalIsReportedWithItsKindAndTheRulesAloneEndTheMatch) {
    // Each kind gets a new host, so reports and log lines start from nothing.
    for (const combat_testing::CrystalCase& c : combat_testing::kCrystalCases) {
        SCOPED_TRACE(c.crystal);
        LoneHost lone;
        const NetworkObjectId byEnemy = lone.host.Spawn(c.crystal, {0.0f, 0.5f, 2.0f}).NetworkObjectId();
        // Three units to the side of the enemy bullet's path, so that bullet shatters only the
        // other crystal.
        const NetworkObjectId byPlayer = lone.host.Spawn(c.crystal, {3.0f, 0.5f, 2.0f}).NetworkObjectId();
        lone.host.Step();

        NetworkObjectPool& pool = *NetworkObjectPool::Singleton(*lone.host.engine);
        ReplicatedObject& bullet =
            *pool.GetNetworkObject(*lone.host.Templates().Find(combat_templates::kEnemyBullet), {0.0f, 0.5f, 0.0f}, kIdentity);
        bullet.Object().GetComponent<RigidBody>()->SetVelocity({0.0f, 0.0f, 15.0f});
        bullet.Spawn(true);
        ASSERT_TRUE(combat_testing::StepUntil({&lone.host}, [&] { return !lone.rules.reports.empty(); }));
        const std::string reported = "CrystalShattered " + std::to_string(c.endsMatch ? 1 : 2);
        EXPECT_EQ(lone.rules.reports, (Reports{reported}));

        // The shot serves only to make the call on; the crystal is shattered in this same frame,
        // before the shot could reach it.
        lone.host.Character(0)->Fire({3.0f, 0.5f, -2.0f}, glm::vec3(0.0f), 1);
        LastShot(lone.host, 0)->CrystalExplosioinServerRpc(byPlayer, c.endsMatch ? 1 : 2);
        EXPECT_EQ(lone.rules.reports, (Reports{reported, reported}));
        EXPECT_EQ(lone.host.CountLines("gameover"), 0u) << "the recording rules end nothing";
        // One frame lets the removal finish before the crystals are looked up.
        lone.host.Step();
        EXPECT_EQ(lone.host.CopyOf<Crystal>(byEnemy), nullptr);
        EXPECT_EQ(lone.host.CopyOf<Crystal>(byPlayer), nullptr);
    }
}

}  // namespace
}  // namespace arena
