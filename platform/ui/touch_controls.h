#pragma once

#include <optional>
#include <string_view>

namespace arena {

class Engine;
class InputState;

enum class TouchControlsMode { Auto, Always, Never };

// Whether the on-screen joystick and touch buttons show. Hidden ones still follow their keys
// and gamepad buttons, so a keyboard or gamepad plays the same with the arena uncovered; only
// their drawing and the pointer presses on them stop. In Auto they show from the first finger
// on the screen until a key or gamepad button is used again. A mouse never shows them: SDL
// reports a touch as a finger, and the mouse copies it makes of touches are dropped.
class TouchControls {
public:
    static TouchControls& Of(Engine& engine);

    // Always by default, so the controls are plain widgets until an application decides.
    TouchControlsMode mode = TouchControlsMode::Always;

    bool Shown() const;
    // Follows the frame's input: which device was used last.
    void Notice(const InputState& input);

    // The words a settings file uses: "auto", "always", "never".
    static std::optional<TouchControlsMode> ModeFromName(std::string_view name);
    static const char* NameOf(TouchControlsMode mode);

private:
    bool m_TouchUsed = false;
};

}  // namespace arena
