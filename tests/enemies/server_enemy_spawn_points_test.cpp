/*
 * Checks when, where and how many enemies the spawner sends, by running a host in a scene that has
 * one and logging arrivals. Level is the shared harness: its Step advances the host and then
 * records enemies not met before, so tests step through Level and not through the host when they
 * count arrivals. Several tests set the spawner's count or the match's death count by hand, to
 * reach one limit without the others getting in the way. The last test adds a client, to show that
 * spawning is left to the server.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/combat/combat_peer.h"

namespace arena {
namespace {

using combat_testing::CombatOptions;
using combat_testing::CombatPeer;
using combat_testing::HostAndClient;

// In the order the spawner takes its turns, since arrival i is compared with kPoints[i % 3].
const std::vector<glm::vec3> kPoints{{-4.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 4.0f}, {4.0f, 0.0f, 4.0f}};

// A host alone in a match scene with the spawner, noting each enemy the step it appears.
struct Level {
    Level() : host(CombatOptions{true}) {
        EXPECT_TRUE(host.runtime->StartHost());
        spawner = host.engine->Find("EnemySpawn")->GetComponent<ServerEnemySpawnPoints>();
    }

    // What was true in the step the enemy was first seen, apart from the pointer, which is good
    // only as long as the enemy lives.
    struct Arrival {
        double time;
        glm::vec3 position;
        float yaw;
        Enemy* enemy;
    };

    // An enemy is told from those already noted by its object id: insert reports false for a known
    // one. The time kept is the fixed time, the clock the pause between enemies is measured on.
    void Step() {
        host.Step();
        for (SceneObject* object : host.engine->FindWithTag("Enemy")) {
            if (!seen.insert(object->Id()).second) continue;
            arrivals.push_back({host.engine->GetTime().fixedTime, object->transform.Position(),
                                object->transform.EulerAngles().y, object->GetComponent<Enemy>()});
        }
    }
    // Ends on the first step at or past the time, so it can overrun by up to one step. The
    // durations used in the tests leave room for that.
    void StepFor(double seconds) {
        const double until = host.engine->GetTime().time + seconds;
        while (host.engine->GetTime().time < until) Step();
    }

    CombatPeer host;
    ServerEnemySpawnPoints* spawner = nullptr;
    std::set<ObjectId> seen;
    std::vector<Arrival> arrivals;
};

TEST(ServerEnemySpawnPoints, SendsEnemiesAtThePointsInTurnTurnedAroundAndMoreThanTwoSecondsApart) {
    Level level;
    // Pauses of a little over 2 seconds bring the fourth enemy by about 8.1 seconds and the fifth
    // only after 10, so 9.5 falls between them.
    level.StepFor(9.5);
    ASSERT_EQ(level.arrivals.size(), 4u);
    EXPECT_EQ(level.spawner->_enemyNum, 4);
    EXPECT_EQ(level.host.CountLines("SpawnEnemy"), 4u);
    EXPECT_GT(level.arrivals[0].time, 2.0) << "the first comes once the clock has passed the pause";
    EXPECT_LT(level.arrivals[0].time, 2.05);
    for (std::size_t i = 0; i < level.arrivals.size(); ++i) {
        SCOPED_TRACE(i);
        const Level::Arrival& arrival = level.arrivals[i];
        EXPECT_NEAR(glm::length(arrival.position - kPoints[i % 3]), 0.0f, 0.05f);
        EXPECT_NEAR(arrival.yaw, 180.0f, 0.01f);
        ReplicatedObject& replicated = *arrival.enemy->Object().GetComponent<ReplicatedObject>();
        EXPECT_TRUE(replicated.IsSpawned());
        EXPECT_TRUE(replicated.destroyWithScene);
        if (i > 0) {
            const double pause = arrival.time - level.arrivals[i - 1].time;
            EXPECT_GT(pause, 2.0);
            EXPECT_LT(pause, 2.03);
        }
    }
}

TEST(ServerEnemySpawnPoints, APauseOfExactlyTwoSecondsIsNotEnough) {
    Level level;
    level.StepFor(2.1);
    ASSERT_EQ(level.arrivals.size(), 1u);
    const FrameTime& time = level.host.engine->GetTime();
    // The fixed time of the coming step, worked out in advance and narrowed to float, so that the
    // pause can be set to end exactly on it. The ASSERT below makes sure that rounding has left a
    // difference of exactly 2.
    const auto next = static_cast<float>(time.fixedTime + time.fixedDeltaTime);
    level.spawner->m_LastSpawnTime = next - 2.0f;
    ASSERT_EQ(next - level.spawner->m_LastSpawnTime, 2.0f);
    level.Step();
    EXPECT_EQ(level.arrivals.size(), 1u) << "exactly 2 seconds later";
    level.Step();
    EXPECT_EQ(level.arrivals.size(), 2u) << "one step more";
}

TEST(ServerEnemySpawnPoints, KeepsAtMostTenAliveAndSendsTheNextOnceOneIsCountedDead) {
    Level level;
    // Ten enemies are out after little more than 20 seconds. The remaining time, and the 5 seconds
    // after it, would bring more if the limit did not hold them back.
    level.StepFor(28.0);
    ASSERT_EQ(level.arrivals.size(), 10u);
    level.StepFor(5.0);
    EXPECT_EQ(level.arrivals.size(), 10u);
    // Only the count changes and no enemy is removed: those alive are reckoned as sent less
    // counted dead, here 10 - 1 = 9, which leaves one place.
    level.host.Match().AddEnemyDeath();
    level.Step();
    EXPECT_EQ(level.arrivals.size(), 11u) << "at the first step after the count, the pause long past";
    level.host.Match().AddEnemyDeath();
    level.Step();
    EXPECT_EQ(level.arrivals.size(), 11u) << "but never two within the pause";
    level.StepFor(2.1);
    EXPECT_EQ(level.arrivals.size(), 12u);
}

TEST(ServerEnemySpawnPoints, SendsThirtyPerLevelAndNoMoreUntilCleared) {
    Level level;
    // As many dead as sent means none alive, so the limit of ten plays no part. Twelve seconds
    // would be enough for five more, but only two are left of the thirty.
    level.spawner->_enemyNum = 28;
    level.host.Match()._enemyDeathNum = 28;
    level.StepFor(12.0);
    EXPECT_EQ(level.arrivals.size(), 2u);
    EXPECT_EQ(level.spawner->_enemyNum, 30);
    // Again leaves none alive, so that the level's total is the one thing holding the spawner
    // back.
    level.host.Match()._enemyDeathNum = 30;
    level.StepFor(5.0);
    EXPECT_EQ(level.arrivals.size(), 2u) << "whatever happens to the others";

    // The match controller clears the count before a restart or a next level.
    level.host.Match()._enemySpawn = MakeRef(&level.spawner->Object());
    level.host.Match().Restart();
    EXPECT_EQ(level.spawner->_enemyNum, 0);
    level.host.Match()._enemyDeathNum = 0;
    // The pause since the last enemy is long over, so one comes at once, and a second is too short
    // a time for another.
    level.StepFor(1.0);
    EXPECT_EQ(level.arrivals.size(), 3u) << "the count starts again";
    level.spawner->_enemyNum = 7;
    level.host.Match().NextLevel();
    EXPECT_EQ(level.spawner->_enemyNum, 0);
}

TEST(ServerEnemySpawnPoints, APointThatIsGoneIsPassedOverAndCountsNoEnemy) {
    Level level;
    level.host.engine->Destroy(*level.spawner->m_SpawnPoints[1].Get());
    level.StepFor(9.5);
    // The four turns in 9.5 seconds fall to points 0, 1, 2 and 0. The turn at the missing point
    // still uses up its pause, which is why three come and not four.
    ASSERT_EQ(level.arrivals.size(), 3u) << "the turn at the missing point sends nobody";
    EXPECT_EQ(level.spawner->_enemyNum, 3) << "the count is of the enemies that came";
    EXPECT_NEAR(glm::length(level.arrivals[1].position - kPoints[2]), 0.0f, 0.05f);
}

TEST(ServerEnemySpawnPoints, AboutOneEnemyInFourCarriesAPrizeOverManyLevels) {
    Level level;
    level.host.engine->GetRandom().Seed(77u);
    int withPrize = 0;
    int spawned = 0;
    std::set<std::string> kinds;
    for (int round = 0; round < 20; ++round) {
        level.spawner->Clear();
        // Calling SpawnEnemy directly skips the pause and the limit on those alive. All thirty are
        // sent before the next step, so the spawner adds none of its own to the count.
        for (int i = 0; i < level.spawner->_maxEnemyNum; ++i) level.spawner->SpawnEnemy();
        EXPECT_EQ(level.spawner->_enemyNum, 30);
        for (SceneObject* object : level.host.engine->FindWithTag("Enemy")) {
            ++spawned;
            kinds.insert(object->name);
            if (object->GetComponent<Enemy>()->m_HasPrize) ++withPrize;
            level.host.engine->Destroy(*object);
        }
        // Lets the destroyed enemies go before the next round searches by tag again, as any still
        // found would be counted twice and spoil the total of 600.
        level.host.Step();
    }
    ASSERT_EQ(spawned, 600);
    // One in four of 600 is 150, and the bounds allow 30 either way, nearly three standard
    // deviations.
    EXPECT_GT(withPrize, 120);
    EXPECT_LT(withPrize, 180);
    EXPECT_EQ(kinds, (std::set<std::string>{CombatPeer::Clone(enemy_templates::kGrunt),
                                            CombatPeer::Clone(enemy_templates::kBrute)}))
        << "both kinds come";
}

TEST(ServerEnemySpawnPoints, AClientsCopyNeverSpawns) {
    HostAndClient match(CombatOptions{true});
    ASSERT_TRUE(match.Connect());
    // Waiting for the host's second enemy gives a spawner running on the client ample time to have
    // sent some of its own.
    ASSERT_TRUE(match.Until([&] { return match.host.engine->FindWithTag("Enemy").size() == 2; }, 10.0));
    const auto* copy = match.client.engine->Find("EnemySpawn")->GetComponent<ServerEnemySpawnPoints>();
    EXPECT_FALSE(copy->enabled);
    EXPECT_EQ(copy->_enemyNum, 0);
    EXPECT_EQ(match.client.CountLines("SpawnEnemy"), 0u);
    EXPECT_TRUE(match.Until([&] { return match.client.engine->FindWithTag("Enemy").size() == 2; }))
        << "the client sees the server's enemies";
}

}  // namespace
}  // namespace arena
