/*
 * Checks which reports enemies, their spawner and the arena bounds make to the match rules, and in
 * what order. Hits, blasts and despawns run on a lone host whose RecordingRules note each report
 * as text, so a whole sequence can be compared at once. The spawner test feeds its kill count
 * through the same rules, while the last test uses the real match to see the counters move.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rules/damageable.h"
#include "rules/game_names.h"
#include "tests/combat/combat_peer.h"
#include "tests/combat/recording_rules.h"
#include "world/out_of_arena_remover.h"

namespace arena {
namespace {

using combat_testing::CombatOptions;
using combat_testing::CombatPeer;
using combat_testing::RecordingRules;
using Reports = std::vector<std::string>;

// A host alone with one plain enemy at the origin, its reports going to recording rules.
struct WatchedEnemy {
    WatchedEnemy() {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(host.runtime->StartHost());
        replicated = &host.Spawn(enemy_templates::kGrunt, {1.0f, 0.0f, 2.0f}, 180.0f);
        enemy = replicated->Object().GetComponent<Enemy>();
        host.Step();
    }

    CombatPeer host;
    // Declared after the host so that it is destroyed first and uninstalls itself from an engine
    // that still exists.
    RecordingRules rules{*host.engine};
    ReplicatedObject* replicated = nullptr;
    Enemy* enemy = nullptr;
};

TEST(EnemyReports, AKillingHitDropsThePrizeWhereItDiedThenCreditsTheShooterThenCountsTheKill) {
    WatchedEnemy watched;
    Enemy& enemy = *watched.enemy;
    enemy.m_HasPrize = true;
    Damageable* target = enemy.Object().GetComponent<Damageable>();
    ASSERT_EQ(target, static_cast<Damageable*>(&enemy)) << "the enemy is its object's damageable";
    const glm::vec3 at = enemy.GetTransform().Position();
    const glm::vec3 shooter(4.0f, 0.0f, 2.0f);

    // The enemy has two health points here, so a hit of 1 leaves it alive and the same hit again
    // kills it. The last value, 77, is the id that the credit has to name.
    target->TakeDamage(DamageHit{1, shooter, {0.0f, 0.0f, 3.0f}, 77u});
    EXPECT_TRUE(watched.rules.reports.empty()) << "a hit that leaves it alive reports nothing";
    EXPECT_EQ(enemy.Health.Value(), 1);
    EXPECT_EQ(enemy._Rigidbody->Velocity(), glm::vec3(0.0f, 0.0f, 3.0f)) << "the push is the knock-back";
    EXPECT_EQ(enemy.m_TurnPlayerDir, shooter - at);
    EXPECT_FALSE(target->IsDown());

    target->TakeDamage(DamageHit{1, shooter, glm::vec3(0.0f), 77u});
    // Comparing the whole list checks the order too: the prize first, then 5 points for character
    // 77, then the kill.
    EXPECT_EQ(watched.rules.reports, (Reports{"PrizeToDrop", "CreditScore 77 5", "EnemyKilled"}));
    EXPECT_EQ(watched.rules.prizeAt, at);
    EXPECT_TRUE(target->IsDown());
    target->TakeDamage(DamageHit{1, shooter, glm::vec3(0.0f), 77u});
    EXPECT_EQ(watched.rules.reports.size(), 3u) << "a dead enemy reports no more";
}

TEST(EnemyReports, ABlastKillsALivingEnemyWhateverItsHealthCountingTheKillButCreditingNobody) {
    WatchedEnemy watched;
    Enemy& enemy = *watched.enemy;
    enemy.Health.SetValue(20);
    // A plain hit of 4 would leave 16 of the 20 points; a blast takes the health to 0 whatever its
    // damage.
    enemy.TakeBlast(4);
    EXPECT_TRUE(enemy.m_Death);
    EXPECT_EQ(enemy.Health.Value(), 0);
    EXPECT_TRUE(enemy._Rigidbody->isKinematic);
    EXPECT_EQ(watched.rules.reports, (Reports{"EnemyKilled"})) << "no prize carried, nobody credited";
    enemy.TakeBlast(4);
    EXPECT_EQ(watched.rules.reports.size(), 1u) << "a dead enemy is passed over";
}

TEST(EnemyReports, ItsHealthWatchEndsWithItsSpawn) {
    WatchedEnemy watched;
    Enemy& enemy = *watched.enemy;
    // Compared by difference, so other subscribers to the same value do not disturb the check.
    const std::size_t watching = enemy.Health.onValueChanged.SubscriberCount();
    // The object has to outlive its spawn here, because the enemy is read and changed again below.
    watched.replicated->Despawn(false);
    EXPECT_EQ(enemy.Health.onValueChanged.SubscriberCount(), watching - 1);
    enemy.Health.SetValue(0);
    EXPECT_FALSE(enemy.m_Death) << "no longer watched";
}

TEST(EnemyReports, TheSpawnerKeepsTenAliveByTheRulesKillCountAndSendsNoneWithoutRules) {
    CombatPeer host(CombatOptions{true});
    ASSERT_TRUE(host.runtime->StartHost());
    auto* spawner = host.engine->Find("EnemySpawn")->GetComponent<ServerEnemySpawnPoints>();
    const auto stepFor = [&](double seconds) {
        // Measured on the engine's clock, so the waits are in match time and not in real time.
        const double until = host.engine->GetTime().time + seconds;
        while (host.engine->GetTime().time < until) host.Step();
    };
    {
        RecordingRules rules(*host.engine);
        stepFor(30.0);
        EXPECT_EQ(spawner->_enemyNum, 10);
        rules.killed = 3;
        stepFor(7.0);
        // The count is of enemies spawned so far, not of those alive: ten to keep standing plus
        // three reported killed make 13.
        EXPECT_EQ(spawner->_enemyNum, 13);
        // Spawning reports nothing; the host's character, shot by the spawned enemies, may go down.
        std::erase(rules.reports, "CharacterDown");
        EXPECT_TRUE(rules.reports.empty()) << "spawning reports nothing";
    }
    // The recording rules replaced the scene's and took them away on leaving: none are installed.
    ASSERT_EQ(MatchRules::Current(*host.engine), nullptr);
    stepFor(5.0);
    EXPECT_EQ(spawner->_enemyNum, 13);
}

// Where an enemy may end up, and whether that is out of reach: beyond a wall's outer face by
// more than the margin, or fallen below the floor; just within the margin it stays.
TEST(EnemyReports, OneGoneBeyondTheArenaIsCountedOffTheLevelOnceAndRemovedOneAtTheWallsStays) {
    // The limit is the wall's outer face plus the margin. The cases near it lie half a unit to
    // either side, so a shift of the limit by more than that shows up.
    constexpr float kOuter = arena_geometry::kHalfSize + arena_geometry::kWallThickness + OutOfArenaRemover::kBeyondWall;
    const struct {
        glm::vec3 at;
        bool gone;
    } cases[] = {
        {{kOuter + 0.5f, 0.0f, 0.0f}, true},
        {{0.0f, 0.0f, -kOuter - 0.5f}, true},
        {{-kOuter - 3.0f, -40.0f, kOuter + 3.0f}, true},
        {{1.0f, -OutOfArenaRemover::kBelowFloor - 1.0f, 2.0f}, true},
        {{kOuter - 0.5f, 0.0f, -kOuter + 0.5f}, false},
    };
    for (const auto& c : cases) {
        // A new host for each case starts the counters afresh.
        CombatPeer host;
        ASSERT_TRUE(host.runtime->StartHost());
        GameManager& match = host.Match();
        ReplicatedObject& replicated = host.Spawn(enemy_templates::kGrunt, {1.0f, 0.0f, 2.0f}, 180.0f);
        const NetworkObjectId id = replicated.NetworkObjectId();
        host.Step();
        replicated.Object().transform.SetPosition(c.at);
        // Several steps give the remover repeated chances at the same enemy, so counting it twice
        // would show as 2.
        for (int step = 0; step < 10; ++step) host.Step();
        // The third position is past two walls and below the floor at once, and still counts as
        // one.
        const int counted = c.gone ? 1 : 0;
        EXPECT_EQ(match.GetEnemyDeathNum(), counted) << c.at.x << " " << c.at.y << " " << c.at.z;
        EXPECT_EQ(match._enemyNum.Value(), GameManager::kKillsPerLevel - counted);
        EXPECT_EQ(host.runtime->FindSpawned(id) == nullptr, c.gone);
    }
}

}  // namespace
}  // namespace arena
