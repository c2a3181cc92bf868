/*
 * Merges several input sources into one held state and tells the pointer handlers on the same
 * object when that state flips. Press and Release keep a set of holder ids; only the step from
 * empty to one holder, or from one to empty, reaches Notify. Drawing reads the same set but never
 * changes it.
 */
#include "platform/ui/touch_button.h"

#include <algorithm>
#include <vector>

#include <imgui.h>

#include "platform/core/scene_object.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui_context.h"
#include "platform/ui/ui_text.h"

namespace arena {

std::int64_t TouchButton::HolderId(const PointerEventData& data) {
    // Pointers keep their own ids (-1 and up); keys and buttons get ids of their own below.
    switch (data.source) {
        case PointerEventData::Source::Pointer: return data.pointerId;
        // A key with id 44 becomes -1044 and a gamepad button with id 0 becomes -100000, so a
        // finger, a key and a button with the same small id count as separate holders.
        case PointerEventData::Source::Key: return -1000 - data.pointerId;
        case PointerEventData::Source::Gamepad: return -100000 - data.pointerId;
    }
    return data.pointerId;
}

bool TouchButton::HoldsPointer(std::int64_t pointerId) const {
    return m_Holders.count(pointerId) > 0;
}

void TouchButton::Press(const PointerEventData& data) {
    const bool wasHeld = IsHeld();
    // A repeated press from the same holder, such as a key repeat, is already in the set and stops
    // here.
    if (!m_Holders.insert(HolderId(data)).second) return;
    if (!wasHeld) Notify(true, data);
}

void TouchButton::Release(const PointerEventData& data) {
    // A release from a holder that never pressed is ignored, so it cannot send a stray up.
    if (m_Holders.erase(HolderId(data)) == 0) return;
    if (!IsHeld()) Notify(false, data);
}

void TouchButton::Notify(bool down, const PointerEventData& data) {
    // Collected first: a handler may add or remove components.
    std::vector<PointerHandler*> handlers;
    for (const auto& component : Object().Components()) {
        // Handlers are found by interface, so one component class can serve this button without
        // either knowing the other.
        if (auto* handler = dynamic_cast<PointerHandler*>(component.get())) handlers.push_back(handler);
    }
    for (PointerHandler* handler : handlers) {
        if (down) {
            handler->OnPointerDown(data);
        } else {
            handler->OnPointerUp(data);
        }
    }
}

void TouchButton::Draw(UiContext& ui) {
    // Only the drawing stops; the holders stay, so a key can still hold a hidden button.
    if (!TouchControls::Of(GetEngine()).Shown()) return;
    const GuiRect area = ScreenRect();
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const float radius = 0.5f * std::min(area.width, area.height);
    const glm::vec2 centre = area.Centre();
    glm::vec4 face = color;
    // Holding doubles the opacity up to solid: 0.35 becomes 0.7, and 0.6 becomes 1.
    if (IsHeld()) face.a = std::min(1.0f, face.a * 2.0f);
    list.AddCircleFilled(ImVec2(centre.x, centre.y), radius, UiText::Packed(face), 48);
    list.AddCircle(ImVec2(centre.x, centre.y), radius, UiText::Packed(textColor), 48, 2.0f);
    const float pixels = fontSize * ui.GetCanvas().Scale();
    UiText::Draw(list, *ui.Fonts().Pick(pixels), pixels, area, TextAlign::Centre, textColor, caption);
}

}  // namespace arena
