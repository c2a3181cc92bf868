#include "app/auto_next_level.h"

#include <string>

#include "match/game_manager.h"
#include "platform/core/engine.h"

namespace arena {

void AutoNextLevel::AfterFrame() {
    GameManager* match = GameManager::Singleton(m_Engine);
    if (match == nullptr || !match->IsServer()) return;
    const ObjectId id = match->Object().Id();
    if (id == m_MovedOn) return;
    const bool cleared = match->GetEnemyDeathNum() >= GameManager::kKillsPerLevel;
    if (!cleared && !match->IsGameOver()) return;
    const double now = m_Engine.GetTime().time;
    if (id != m_Ended) {
        m_Ended = id;
        m_Lost = !cleared;
        m_EndedAt = now;
        return;
    }
    if (now - m_EndedAt < kDelaySeconds) return;
    m_MovedOn = id;
    if (m_Lost) {
        m_Engine.GetLog().Info("Restarting level " + std::to_string(match->_level.Value()) + " after the game over");
        match->Restart();
    } else {
        m_Engine.GetLog().Info("Going on to the next level");
        match->NextLevel();
    }
}

}  // namespace arena
