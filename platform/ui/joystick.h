#pragma once

#include <cstdint>
#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "platform/ui/widget.h"

namespace arena {

// An on-screen stick reporting horizontal and vertical values in -1..1 (right and up
// positive). It follows a mouse or touch drag that starts on it, and, while its object is
// active (drawn or hidden by TouchControls), the WASD and arrow keys and a gamepad's left
// stick; together they never exceed length 1.
class Joystick : public Widget {
public:
    enum class Axes { Both, HorizontalOnly, VerticalOnly };

    Axes axes = Axes::Both;
    // Below this length the stick reads 0.
    float deadZone = 0.0f;
    // Snapping turns an axis into -1, 0 or 1: 0 when the stick points within 22.5 degrees of
    // the other axis.
    bool snapHorizontal = false;
    bool snapVertical = false;
    // How far the knob travels, as a fraction of the pad's radius.
    float handleRange = 1.0f;
    glm::vec4 padColor{1.0f, 1.0f, 1.0f, 0.25f};
    glm::vec4 knobColor{1.0f, 1.0f, 1.0f, 0.7f};

    float Horizontal() const { return Value().x; }
    float Vertical() const { return Value().y; }
    glm::vec2 Value() const;

    // A value a program holds the stick at, as if a hand did; added to the drag and the keys.
    void Inject(glm::vec2 value) { m_Injected = value; }

    // Pointer routing (screen pixels, top-left origin).
    bool HoldsPointer(std::int64_t pointerId) const { return m_Pointer == pointerId; }
    bool IsDragged() const { return m_Pointer.has_value(); }
    void PointerDown(std::int64_t pointerId, glm::vec2 position, const GuiRect& area);
    void PointerMove(std::int64_t pointerId, glm::vec2 position, const GuiRect& area);
    void PointerUp(std::int64_t pointerId);

protected:
    void Draw(UiContext& ui) override;

private:
    glm::vec2 RawValue() const;
    void Follow(glm::vec2 position, const GuiRect& area);

    std::optional<std::int64_t> m_Pointer;
    glm::vec2 m_Drag{0.0f};
    glm::vec2 m_Injected{0.0f};
};

}  // namespace arena
