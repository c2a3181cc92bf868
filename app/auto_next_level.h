#pragma once

#include "platform/core/engine_system.h"
#include "platform/core/object_id.h"

namespace arena {

class Engine;

// On a server: a few seconds after the score board of a cleared level, the match goes on to
// the next level by itself, as if the operator had pressed "下一关".
class AutoNextLevel : public EngineSystem {
public:
    static constexpr double kDelaySeconds = 3.0;

    explicit AutoNextLevel(Engine& engine) : m_Engine(engine) {}

    void AfterFrame() override;

private:
    Engine& m_Engine;
    // The match controller whose cleared level is being waited on, and the one already advanced.
    ObjectId m_Cleared = kNoObject;
    ObjectId m_Advanced = kNoObject;
    double m_ClearedAt = 0.0;
};

}  // namespace arena
