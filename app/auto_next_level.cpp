/*
 * Counts down after a level has ended and then moves the match on, on the peer that runs it as
 * server. AfterFrame polls the match controller, Due tells which step applies, and GoOn carries it
 * out once the deadline has passed. The remembered step both holds on to the first end of a level
 * and, when a different one falls due, marks that a fresh countdown must start.
 */
#include "app/auto_next_level.h"

#include <cmath>
#include <string>

#include "match/game_manager.h"
#include "platform/core/engine.h"

namespace arena {

// A win (asked for on the controller of the cleared last level) replaces the step that led to
// it; otherwise the first end of the level stays the one that counts.
GoOnStep AutoNextLevel::Due(const GameManager& match) const {
    if (match.IsWon()) return GoOnStep::FirstLevel;
    if (m_Step != GoOnStep::None) return m_Step;
    // Tested before the game over, so when both are first seen in the same frame the level counts
    // as cleared.
    if (match.GetEnemyDeathNum() >= GameManager::kKillsPerLevel) return GoOnStep::NextLevel;
    if (match.IsGameOver()) return GoOnStep::SameLevel;
    return GoOnStep::None;
}

void AutoNextLevel::AfterFrame() {
    GameManager* match = GameManager::Singleton(m_Engine);
    if (match == nullptr || !match->IsServer() || (match->IsClient() && !m_OnHost)) return;
    const ObjectId id = match->Object().Id();
    if (id != m_Controller) {
        // A new controller must not inherit the old one's step, which Due would prefer to the new
        // match's own kills or game over.
        m_Controller = id;
        m_Step = GoOnStep::None;
    }
    const GoOnStep due = Due(*match);
    if (due == GoOnStep::None) return;
    const double now = m_Engine.GetTime().time;
    if (due != m_Step) {
        m_Step = due;
        m_Deadline = now + kDelaySeconds;
        m_Announced = -1;
        m_Taken = false;
    }
    if (m_Taken) return;
    // Rounded up, so 4.2 seconds left is announced as 5, and 0 is reached only when the deadline
    // is.
    const int left = static_cast<int>(std::ceil(m_Deadline - now));
    if (left > 0) {
        if (left != m_Announced) match->AnnounceGoOn(m_Step, left);
        m_Announced = left;
        return;
    }
    m_Taken = true;
    GoOn(*match);
}

void AutoNextLevel::GoOn(GameManager& match) {
    Log& log = m_Engine.GetLog();
    match.AnnounceGoOn(GoOnStep::None, 0);
    switch (m_Step) {
        case GoOnStep::NextLevel:
            log.Info("Going on to the next level");
            match.NextLevel();
            return;
        case GoOnStep::SameLevel:
            log.Info("Restarting level " + std::to_string(match._level.Value()) + " after the game over");
            match.Restart();
            return;
        case GoOnStep::FirstLevel:
            log.Info("Starting over at level 1 after the won game");
            match.StartOver();
            return;
        case GoOnStep::None:
            return;
    }
}

}  // namespace arena
