#pragma once

#include "platform/core/engine_system.h"

namespace arena {

class Engine;

// Drives the engine's current NetworkRuntime from the frame loop: incoming traffic at the
// start of a frame, outgoing at its end. Added by the first runtime of an engine.
class NetworkSystem : public EngineSystem {
public:
    explicit NetworkSystem(Engine& engine) : m_Engine(engine) {}

    void BeforeFrame() override;
    void AfterFrame() override;

private:
    Engine& m_Engine;
};

}  // namespace arena
