#pragma once

#include "platform/core/engine_system.h"
#include "platform/core/object_id.h"

namespace arena {

class Engine;

// On a server: a few seconds after a level has ended the match goes on by itself, as if the
// operator had pressed the button shown for it: "下一关" after a cleared level, "重新开始"
// after a game over. When a level is both cleared and lost, the first of the two decides.
class AutoNextLevel : public EngineSystem {
public:
    static constexpr double kDelaySeconds = 3.0;

    explicit AutoNextLevel(Engine& engine) : m_Engine(engine) {}

    void AfterFrame() override;

private:
    Engine& m_Engine;
    // The match controller whose end is being waited on, whether it was lost, and the one
    // already moved on from.
    ObjectId m_Ended = kNoObject;
    ObjectId m_MovedOn = kNoObject;
    bool m_Lost = false;
    double m_EndedAt = 0.0;
};

}  // namespace arena
