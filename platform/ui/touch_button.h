#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <glm/vec4.hpp>

#include "platform/ui/pointer_handler.h"
#include "platform/ui/widget.h"

namespace arena {

// A round on-screen button for touch play. It is held while any of its pointers, its key or
// its gamepad button is down; the moment it becomes held every PointerHandler on its object
// gets OnPointerDown, and the moment the last one lets go, OnPointerUp.
class TouchButton : public Widget {
public:
    std::string caption;
    float fontSize = 26.0f;  // reference pixels
    glm::vec4 color{1.0f, 1.0f, 1.0f, 0.35f};
    glm::vec4 textColor{1.0f};
    std::optional<SDL_Scancode> key;
    std::optional<SDL_GameControllerButton> gamepadButton;

    bool IsHeld() const { return !m_Holders.empty(); }
    bool HoldsPointer(std::int64_t pointerId) const;

    // Routing: each holder (pointer, key, button) goes down and up once.
    void Press(const PointerEventData& data);
    void Release(const PointerEventData& data);

protected:
    void Draw(UiContext& ui) override;

private:
    static std::int64_t HolderId(const PointerEventData& data);
    void Notify(bool down, const PointerEventData& data);

    std::set<std::int64_t> m_Holders;
};

}  // namespace arena
