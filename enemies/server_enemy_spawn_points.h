#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/ref.h"
#include "platform/net/net_component.h"

namespace arena {

class SceneObject;
class Template;

// Sends a level's enemies on the server: one at a time at the spawn points taken in turn,
// more than 2 seconds apart, at most 10 alive, 30 in all; one in four, drawn at random,
// carries a prize; none while held. A new spawner comes with every load of the game scene.
class ServerEnemySpawnPoints : public NetComponent {
public:
    static constexpr const char* kNetworkTypeName = "ServerEnemySpawnPoints";
    static constexpr std::int32_t kMaxAlive = 10;
    static constexpr float kSpawnTurnDegrees = -180.0f;

    // Scene settings: at least one point and one enemy template.
    std::vector<Ref<SceneObject>> m_SpawnPoints;
    const float m_SpawnRatePerSecond = 2.0f;
    std::vector<const Template*> m_EnemyPrefab;
    const std::int32_t _maxEnemyNum = 30;
    std::int32_t m_Point = 0;
    // Seconds since the application started.
    float m_LastSpawnTime = 0.0f;
    std::int32_t _enemyNum = 0;
    // Server: nobody is sent while held (a dedicated server whose level waits for a player).
    bool m_Held = false;

    void OnNetSpawn() override;
    void OnFixedStep() override;

    // Server: before a restart or a next level.
    void Clear();
    void SpawnEnemy();
};

}  // namespace arena
