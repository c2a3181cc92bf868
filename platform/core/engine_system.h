#pragma once

namespace arena {

// A subsystem that the frame loop drives at fixed points (physics, network, presentation).
// BeforePresentation, Render and Present belong to the presentation step, which an engine
// without presentation never runs.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    // Start of a frame: read input and network traffic.
    virtual void BeforeFrame() {}
    // After the components' fixed steps: simulate and dispatch contacts.
    virtual void FixedStep(float /*fixedDeltaTime*/) {}
    // After frames, routines and delayed destroys: send what changed.
    virtual void AfterFrame() {}
    // Start of the presentation step, before the components' OnPresent: bring what is drawn
    // up to the frame's time (remote copies between their received states).
    virtual void BeforePresentation() {}
    // Draw the world, then open the GUI frame in which components' OnGuiPass run.
    virtual void Render() {}
    // Close the GUI frame and show the image.
    virtual void Present() {}
};

}  // namespace arena
