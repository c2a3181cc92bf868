/*
 * Combines a pointer drag, an injected value, the movement keys and a gamepad stick into one stick
 * reading, and draws the pad. The pointer methods maintain the drag part, which Follow computes
 * from the position on the pad. RawValue adds the sources and limits their length; Value then
 * applies the axis limit, dead zone and snapping for callers.
 */
#include "platform/ui/joystick.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <imgui.h>

#include "platform/core/engine.h"
#include "platform/input/input_state.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui_context.h"
#include "platform/ui/ui_text.h"

namespace arena {

namespace {

// Shortens without turning: (1, 1) becomes about (0.71, 0.71). Dividing only above length 1 also
// keeps a zero vector away from a division by zero.
glm::vec2 ClampLength(glm::vec2 value) {
    const float length = glm::length(value);
    return length > 1.0f ? value / length : value;
}

// 0 when the direction lies within 22.5 degrees of the other axis, else the sign.
float Snap(float along, float across) {
    if (along == 0.0f) return 0.0f;
    const float angle = std::atan2(std::abs(across), std::abs(along));
    // For (0.9, 0.3) the angle is about 18 degrees for x, giving 1, and about 72 degrees for y,
    // giving 0.
    return angle > glm::radians(67.5f) ? 0.0f : (along > 0.0f ? 1.0f : -1.0f);
}

}  // namespace

glm::vec2 Joystick::RawValue() const {
    // The drag and the injected value count even while the object is inactive; only keys and
    // gamepad need it active.
    glm::vec2 value = m_Drag + m_Injected;
    if (Object().ActiveInHierarchy() && enabled) {
        const InputState& input = InputState::Of(GetEngine());
        value += input.MoveKeys() + input.LeftStick();
    }
    return ClampLength(value);
}

glm::vec2 Joystick::Value() const {
    glm::vec2 value = RawValue();
    if (axes == Axes::HorizontalOnly) value.y = 0.0f;
    if (axes == Axes::VerticalOnly) value.x = 0.0f;
    // Measured after the axis limit, so movement along an ignored axis cannot lift the stick out
    // of its dead zone.
    if (glm::length(value) < deadZone) return glm::vec2(0.0f);
    // The second snap needs the original x, which the first may have replaced.
    const glm::vec2 unsnapped = value;
    if (snapHorizontal) value.x = Snap(unsnapped.x, unsnapped.y);
    if (snapVertical) value.y = Snap(unsnapped.y, unsnapped.x);
    return value;
}

void Joystick::Follow(glm::vec2 position, const GuiRect& area) {
    const float radius = 0.5f * std::min(area.width, area.height) * std::max(handleRange, 0.01f);
    // On a 200-pixel pad with range 1, a touch 50 pixels right of and 50 above the centre gives
    // (0.5, 0.5).
    const glm::vec2 offset = position - area.Centre();
    // Screen y grows downwards; the stick's vertical value grows upwards.
    m_Drag = ClampLength(glm::vec2(offset.x, -offset.y) / std::max(radius, 1.0f));
}

void Joystick::PointerDown(std::int64_t pointerId, glm::vec2 position, const GuiRect& area) {
    // The first pointer keeps the stick until it lifts.
    if (m_Pointer) return;
    m_Pointer = pointerId;
    Follow(position, area);
}

void Joystick::PointerMove(std::int64_t pointerId, glm::vec2 position, const GuiRect& area) {
    if (m_Pointer != pointerId) return;
    Follow(position, area);
}

void Joystick::PointerUp(std::int64_t pointerId) {
    if (m_Pointer != pointerId) return;
    m_Pointer.reset();
    m_Drag = glm::vec2(0.0f);
}

void Joystick::Draw(UiContext& /*ui*/) {
    if (!TouchControls::Of(GetEngine()).Shown()) return;
    const GuiRect area = ScreenRect();
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const float radius = 0.5f * std::min(area.width, area.height);
    const glm::vec2 centre = area.Centre();
    list.AddCircleFilled(ImVec2(centre.x, centre.y), radius, UiText::Packed(padColor), 48);
    list.AddCircle(ImVec2(centre.x, centre.y), radius, UiText::Packed(knobColor), 48, 2.0f);
    // The knob shows the raw reading, before axis limits, dead zone and snapping.
    const glm::vec2 value = RawValue();
    const glm::vec2 knob = centre + glm::vec2(value.x, -value.y) * radius * handleRange;
    list.AddCircleFilled(ImVec2(knob.x, knob.y), radius * 0.4f, UiText::Packed(knobColor), 32);
}

}  // namespace arena
