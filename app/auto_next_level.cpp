#include "app/auto_next_level.h"

#include "match/game_manager.h"
#include "platform/core/engine.h"

namespace arena {

void AutoNextLevel::AfterFrame() {
    GameManager* match = GameManager::Singleton(m_Engine);
    if (match == nullptr || !match->IsServer() || match->GetEnemyDeathNum() < GameManager::kKillsPerLevel) return;
    const ObjectId id = match->Object().Id();
    if (id == m_Advanced) return;
    const double now = m_Engine.GetTime().time;
    if (id != m_Cleared) {
        m_Cleared = id;
        m_ClearedAt = now;
        return;
    }
    if (now - m_ClearedAt < kDelaySeconds) return;
    m_Advanced = id;
    m_Engine.GetLog().Info("Going on to the next level");
    match->NextLevel();
}

}  // namespace arena
