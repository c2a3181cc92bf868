#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/input/control_bindings.h"

namespace arena {

class Engine;

// A pointer going down, moving or lifting, in window pixels with the origin at the top-left.
struct PointerEvent {
    enum class Kind { Down, Move, Up };
    Kind kind = Kind::Down;
    std::int64_t pointerId = 0;
    glm::vec2 position{0.0f};
};

// A key or gamepad button changing state; key repeats are not edges.
struct ButtonEdge {
    enum class Source { Key, Gamepad };
    Source source = Source::Key;
    int code = 0;  // SDL_Scancode or SDL_GameControllerButton
    bool down = false;
};

// What the keyboard, the mouse, touch screens and gamepads are doing, fed from SDL events.
// Controls on screen read it; game code reads the controls, never this.
class InputState {
public:
    static constexpr std::int64_t kMousePointer = -1;
    // Stick travel below this counts as resting; above it the value is rescaled to 0..1.
    static constexpr float kStickDeadZone = 0.2f;

    InputState() = default;
    InputState(const InputState&) = delete;
    InputState& operator=(const InputState&) = delete;
    ~InputState();

    static InputState& Of(Engine& engine);

    // Forgets the previous frame's pointer events and edges.
    void BeginFrame();
    void HandleEvent(const SDL_Event& event);
    // Touch positions arrive normalised; they are converted with the current window size.
    void SetWindowSize(int width, int height);
    // While a text field has the keyboard, keys neither steer nor press buttons.
    void SetKeyboardCaptured(bool captured);
    bool KeyboardCaptured() const { return m_KeyboardCaptured; }
    // Releases everything held, e.g. when the window loses focus.
    void ReleaseAll();

    void SetBindings(const ControlBindings& bindings) { m_Bindings = bindings; }
    const ControlBindings& Bindings() const { return m_Bindings; }

    bool KeyHeld(SDL_Scancode key) const;
    // The bound movement keys (WASD unless rebound) and the arrow keys: x right, y up, each in -1..1.
    glm::vec2 MoveKeys() const;
    // The left stick of the gamepad pushed furthest, dead zone applied, y up.
    glm::vec2 LeftStick() const;
    bool GamepadButtonHeld(SDL_GameControllerButton button) const;

    const std::vector<PointerEvent>& PointerEvents() const { return m_PointerEvents; }
    const std::vector<ButtonEdge>& ButtonEdges() const { return m_ButtonEdges; }

private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        glm::vec2 leftStick{0.0f};  // raw, y down as SDL reports it
        std::set<int> buttons;
    };

    void Pointer(PointerEvent::Kind kind, std::int64_t id, glm::vec2 position);
    void ButtonChange(ButtonEdge::Source source, int code, bool down);

    ControlBindings m_Bindings;
    std::set<int> m_Keys;
    std::map<SDL_JoystickID, Pad> m_Pads;
    std::vector<PointerEvent> m_PointerEvents;
    std::vector<ButtonEdge> m_ButtonEdges;
    glm::vec2 m_WindowSize{1280.0f, 720.0f};
    bool m_KeyboardCaptured = false;
};

}  // namespace arena
