/*
 * Turns SDL events into two kinds of state: what is held now, and the pointer events and button
 * edges of the current frame. BeginFrame clears only the second kind, so it has to run before a
 * frame's events go to HandleEvent. Key changes pass through ButtonChange, which keeps m_Keys and
 * the edges in step; gamepad buttons are kept per pad in m_Pads. The query methods work out
 * movement and stick values from the held state when asked.
 */
#include "platform/input/input_state.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace arena {

namespace {

float AxisValue(Sint16 raw) {
    // The raw range is lopsided: -32768 / 32767 falls just below -1, so it is clamped.
    return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
}

}  // namespace

InputState::~InputState() {
    for (auto& [id, pad] : m_Pads) {
        // A pad entry can exist without a controller, because axis and button events create one
        // for an id not seen before.
        if (pad.controller != nullptr) SDL_GameControllerClose(pad.controller);
    }
}

InputState& InputState::Of(Engine& engine) {
    return engine.PerEngine<InputState>();
}

void InputState::BeginFrame() {
    m_PointerEvents.clear();
    m_ButtonEdges.clear();
}

void InputState::SetWindowSize(int width, int height) {
    // At least 1 each way, so a zero size cannot collapse all touch positions onto one edge.
    m_WindowSize = glm::vec2(static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1)));
}

void InputState::SetKeyboardCaptured(bool captured) {
    // Acts only on the change to captured; repeated calls add no more edges.
    if (captured && !m_KeyboardCaptured) {
        // Keys held when a text field takes the keyboard must not stay held behind its back.
        for (int key : std::set<int>(m_Keys)) ButtonChange(ButtonEdge::Source::Key, key, false);
    }
    m_KeyboardCaptured = captured;
}

void InputState::ReleaseAll() {
    // Loops over a copy because ButtonChange erases from m_Keys, which would invalidate the
    // iterator.
    for (int key : std::set<int>(m_Keys)) ButtonChange(ButtonEdge::Source::Key, key, false);
    for (auto& [id, pad] : m_Pads) {
        for (int button : std::set<int>(pad.buttons)) ButtonChange(ButtonEdge::Source::Gamepad, button, false);
        // ButtonChange keeps held state for keys only, so the pad's set is emptied here. The
        // controllers stay open.
        pad.buttons.clear();
        pad.leftStick = glm::vec2(0.0f);
    }
}

void InputState::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (event.key.repeat != 0) break;
            const bool down = event.type == SDL_KEYDOWN;
            // Only presses are held back. Releases go on to ButtonChange, which ignores one for a
            // key that is not held.
            if (down && m_KeyboardCaptured) break;
            ButtonChange(ButtonEdge::Source::Key, event.key.keysym.scancode, down);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touches are handled as fingers; SDL's mouse copies of them would press twice.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            Pointer(event.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Kind::Down : PointerEvent::Kind::Up,
                    kMousePointer, glm::vec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) break;
            Pointer(PointerEvent::Kind::Move, kMousePointer,
                    glm::vec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            const PointerEvent::Kind kind = event.type == SDL_FINGERDOWN ? PointerEvent::Kind::Down
                                            : event.type == SDL_FINGERUP ? PointerEvent::Kind::Up
                                                                         : PointerEvent::Kind::Move;
            // Finger ids are non-negative, so they never meet the mouse's id.
            const auto id = static_cast<std::int64_t>(event.tfinger.fingerId & 0x7fffffffffffffffLL);
            // SDL reports fingers as 0..1 of the window: (0.5, 0.5) in a 1280 by 720 window
            // becomes (640, 360).
            Pointer(kind, id, glm::vec2(event.tfinger.x, event.tfinger.y) * m_WindowSize);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
            if (controller == nullptr) break;
            // For an added device, which is a device index; later events, removal included, carry
            // the instance id, so the map is keyed by that.
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            Pad& pad = m_Pads[id];
            // SDL counts how often a controller is opened, so a second handle must be closed again
            // to keep one close per open. An entry made earlier by a stray event has no controller
            // yet and receives this one.
            if (pad.controller != nullptr) {
                SDL_GameControllerClose(controller);  // already open under this instance id
            } else {
                pad.controller = controller;
            }
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto found = m_Pads.find(event.cdevice.which);
            if (found == m_Pads.end()) break;
            // Sends release edges before the pad goes, so no reader is left with a button that
            // stays down. Looping over the set itself works because ButtonChange does not touch it
            // for gamepads.
            for (int button : found->second.buttons) ButtonChange(ButtonEdge::Source::Gamepad, button, false);
            if (found->second.controller != nullptr) SDL_GameControllerClose(found->second.controller);
            m_Pads.erase(found);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            Pad& pad = m_Pads[event.caxis.which];
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) pad.leftStick.x = AxisValue(event.caxis.value);
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) pad.leftStick.y = AxisValue(event.caxis.value);
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Pad& pad = m_Pads[event.cbutton.which];
            const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
            const int button = event.cbutton.button;
            // Skips an event that repeats the known state, so each edge is a real change on this
            // pad.
            if (down == (pad.buttons.count(button) > 0)) break;
            if (down) {
                pad.buttons.insert(button);
            } else {
                pad.buttons.erase(button);
            }
            m_ButtonEdges.push_back({ButtonEdge::Source::Gamepad, button, down});
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAll();
            break;
        default:
            break;
    }
}

void InputState::Pointer(PointerEvent::Kind kind, std::int64_t id, glm::vec2 position) {
    m_PointerEvents.push_back({kind, id, position});
}

void InputState::ButtonChange(ButtonEdge::Source source, int code, bool down) {
    if (source == ButtonEdge::Source::Key) {
        // A press of a held key or a release of one not held changes nothing and gives no edge.
        if (down == (m_Keys.count(code) > 0)) return;
        if (down) {
            m_Keys.insert(code);
        } else {
            m_Keys.erase(code);
        }
    }
    m_ButtonEdges.push_back({source, code, down});
}

bool InputState::KeyHeld(SDL_Scancode key) const {
    return m_Keys.count(key) > 0;
}

glm::vec2 InputState::MoveKeys() const {
    if (m_KeyboardCaptured) return glm::vec2(0.0f);
    // Either key counts once, so holding W and the up arrow together still gives 1. Opposite
    // directions cancel to 0, and a diagonal is (1, 1), not shortened to length 1.
    auto held = [this](SDL_Scancode a, SDL_Scancode b) { return KeyHeld(a) || KeyHeld(b); };
    glm::vec2 value(0.0f);
    if (held(m_Bindings.right, SDL_SCANCODE_RIGHT)) value.x += 1.0f;
    if (held(m_Bindings.left, SDL_SCANCODE_LEFT)) value.x -= 1.0f;
    if (held(m_Bindings.up, SDL_SCANCODE_UP)) value.y += 1.0f;
    if (held(m_Bindings.down, SDL_SCANCODE_DOWN)) value.y -= 1.0f;
    return value;
}

glm::vec2 InputState::LeftStick() const {
    glm::vec2 strongest(0.0f);
    for (const auto& [id, pad] : m_Pads) {
        const glm::vec2 stick(pad.leftStick.x, -pad.leftStick.y);
        // Squared lengths are enough to find the strongest stick and spare a square root per pad.
        if (glm::dot(stick, stick) > glm::dot(strongest, strongest)) strongest = stick;
    }
    const float length = std::sqrt(glm::dot(strongest, strongest));
    // Also keeps a resting stick of length 0 from reaching the division below.
    if (length <= kStickDeadZone) return glm::vec2(0.0f);
    // Rescaling makes the value grow from 0 at the edge of the dead zone instead of jumping to
    // 0.2. A length of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5; corners longer than 1 are capped at 1.
    const float scaled = std::min((length - kStickDeadZone) / (1.0f - kStickDeadZone), 1.0f);
    return strongest / length * scaled;
}

bool InputState::GamepadButtonHeld(SDL_GameControllerButton button) const {
    // True while at least one pad holds the button, so letting go on one pad does not end a hold
    // on another.
    return std::any_of(m_Pads.begin(), m_Pads.end(),
                       [button](const auto& entry) { return entry.second.buttons.count(button) > 0; });
}

}  // namespace arena
