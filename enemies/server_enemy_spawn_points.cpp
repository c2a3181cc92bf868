/*
 * Sends enemies into the level from the server's fixed step. OnFixedStep checks the total, the
 * time gap and the number alive, then SpawnEnemy picks the next point and a random kind, creates
 * the enemy and spawns it on the network. The number alive is not stored: it is the count sent
 * here minus the kills that MatchRules reports.
 */
#include "enemies/server_enemy_spawn_points.h"

#include "enemies/enemy.h"
#include "platform/core/engine.h"
#include "platform/core/euler.h"
#include "platform/net/replicated_object.h"
#include "rules/match_rules.h"

namespace arena {

void ServerEnemySpawnPoints::OnNetSpawn() {
    if (!IsServer()) {
        enabled = false;
        return;
    }
    _enemyNum = 0;
}

void ServerEnemySpawnPoints::OnFixedStep() {
    if (!IsServer() || m_Held) return;
    if (_enemyNum >= _maxEnemyNum) return;
    Engine& engine = GetEngine();
    const auto now = static_cast<float>(engine.GetTime().fixedTime);
    // Despite its name the setting is a gap in seconds: at 2.0 the next enemy waits until more
    // than two seconds have passed.
    if (!(now - m_LastSpawnTime > m_SpawnRatePerSecond)) return;
    const MatchRules* rules = MatchRules::Current(engine);
    // With 14 sent and 4 killed, 10 are alive, and 10 > 9 holds the next one back.
    if (rules == nullptr || _enemyNum - rules->EnemiesKilled() > kMaxAlive - 1) return;
    SpawnEnemy();
    m_LastSpawnTime = now;
}

// Resets only the count sent. The killed count in the rules has to restart with it, or the number
// alive comes out too low.
void ServerEnemySpawnPoints::Clear() { _enemyNum = 0; }

// A spawner without points or templates has nothing to send and counts nothing.
void ServerEnemySpawnPoints::SpawnEnemy() {
    if (m_SpawnPoints.empty() || m_EnemyPrefab.empty()) return;
    Engine& engine = GetEngine();
    engine.GetLog().Info("SpawnEnemy");
    if (m_Point < 0 || static_cast<std::size_t>(m_Point) >= m_SpawnPoints.size()) m_Point = 0;
    SceneObject* point = m_SpawnPoints[static_cast<std::size_t>(m_Point)].Get();
    // Three points are used as 0, 1, 2, 0. The index moves on before the null check below, so an
    // empty point costs one attempt and does not block the rest.
    m_Point = static_cast<std::size_t>(m_Point) + 1 >= m_SpawnPoints.size() ? 0 : m_Point + 1;
    const int kind = engine.GetRandom().Range(0, static_cast<int>(m_EnemyPrefab.size()));
    const Template* prefab = m_EnemyPrefab[static_cast<std::size_t>(kind)];
    // Only an enemy that really appears counts toward the level's thirty.
    if (point == nullptr || prefab == nullptr) return;
    _enemyNum += 1;
    const glm::vec3 position = point->transform.Position();
    SceneObject& enemy = engine.CreateInstance(*prefab, position, QuatFromEuler({0.0f, kSpawnTurnDegrees, 0.0f}));
    enemy.transform.SetPosition(position);
    if (engine.GetRandom().Range(0, 4) == 3) {
        if (auto* behaviour = enemy.GetComponent<Enemy>()) behaviour->m_HasPrize = true;
    }
    if (auto* replicated = enemy.GetComponent<ReplicatedObject>()) replicated->Spawn(true);
}

}  // namespace arena
