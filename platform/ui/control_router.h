#pragma once

namespace arena {

class Canvas;
class Engine;
class InputState;

// Hands the frame's input to the on-screen controls: a pointer that goes down on a shown
// joystick or touch button belongs to it until it lifts; bound keys and gamepad buttons press
// and release the active touch buttons they are bound to. Pointers reach the controls only
// while TouchControls shows them.
class ControlRouter {
public:
    // pointerBlocked: presses this frame land on an ImGui widget or popup instead.
    static void Route(Engine& engine, const InputState& input, const Canvas& canvas, bool pointerBlocked);
};

}  // namespace arena
