#pragma once

#include "match/go_on_step.h"
#include "platform/core/engine_system.h"
#include "platform/core/object_id.h"

namespace arena {

class Engine;
class GameManager;

// On a dedicated server, and on a host that asked for it: a few seconds after a level has
// ended the match goes on by itself, as if the operator had pressed the button shown for it:
// "下一关" after a cleared level, "重新开始" after a game over, the first level again after a
// won game. When a level is both cleared and lost, the first of the two decides. Every peer
// sees the seconds left on the board, the game-over banner or the win screen.
class AutoNextLevel : public EngineSystem {
public:
    static constexpr double kDelaySeconds = 5.0;

    // onHost: a host goes on by itself too (a dedicated server always does).
    AutoNextLevel(Engine& engine, bool onHost) : m_Engine(engine), m_OnHost(onHost) {}

    void AfterFrame() override;

private:
    GoOnStep Due(const GameManager& match) const;
    void GoOn(GameManager& match);

    Engine& m_Engine;
    bool m_OnHost;
    // The match controller whose end is being counted down, the step it is due, when, the
    // seconds last announced, and whether the step has been taken.
    ObjectId m_Controller = kNoObject;
    GoOnStep m_Step = GoOnStep::None;
    double m_Deadline = 0.0;
    int m_Announced = -1;
    bool m_Taken = false;
};

}  // namespace arena
