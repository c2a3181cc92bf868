#pragma once

#include "platform/core/engine_system.h"

namespace arena {

class Engine;

// Drives the engine's current NetworkRuntime from the frame loop: incoming traffic at the
// start of a frame, outgoing at its end, and the interpolation of remote copies at the start of
// the presentation step. An engine without presentation still moves its copies, because its
// game logic reads their poses: there they move at the end of the frame, after the send. Added
// by the first runtime of an engine.
class NetworkSystem : public EngineSystem {
public:
    explicit NetworkSystem(Engine& engine) : m_Engine(engine) {}

    void BeforeFrame() override;
    void AfterFrame() override;
    void BeforePresentation() override;

private:
    Engine& m_Engine;
};

}  // namespace arena
