/*
 * Turns a press or drag on a track into a number, and paints that number back as a filled bar with
 * a knob. Draw first reads the pointer and sends the new value through SetValue, then computes the
 * picture from the stored value, so a drag shows in the same frame.
 */
#include "platform/ui/slider.h"

#include <algorithm>

#include "platform/ui/ui_context.h"
#include "platform/ui/ui_text.h"

namespace arena {

void Slider::SetValue(float value) {
    // The comparison is made after clamping, so with a range of 0 to 1 and a value of 1, a call
    // with 5 stores 1 again and raises no event.
    const float previous = m_Value;
    SetValueWithoutNotify(value);
    if (m_Value != previous) onValueChanged.Invoke(m_Value);
}

void Slider::SetValueWithoutNotify(float value) {
    // The bounds are sorted because std::clamp needs low not above high; a range from 10 down to 0
    // clamps to 0 through 10.
    m_Value = std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
}

void Slider::Draw(UiContext& ui) {
    const GuiRect area = ScreenRect();
    ImGui::SetCursorScreenPos(ImVec2(area.x, area.y));
    // ImGui does not accept a zero-sized invisible button, hence the minimum of one pixel each
    // way.
    ImGui::InvisibleButton("##slider", ImVec2(std::max(area.width, 1.0f), std::max(area.height, 1.0f)));
    // The knob keeps within the track, so the ends of the range sit half a knob inside it.
    const float knob = area.height * 0.5f;
    const float left = area.x + knob;
    const float travel = std::max(area.width - 2.0f * knob, 1.0f);
    if (ImGui::IsItemActive()) {
        // With x 100, width 220 and height 20, left is 110 and travel 200, so a pointer at 160
        // gives a share of 0.25. The clamp lets a drag run past the ends.
        const float share = std::clamp((ImGui::GetIO().MousePos.x - left) / travel, 0.0f, 1.0f);
        SetValue(minimum + share * (maximum - minimum));
    }
    const float span = maximum - minimum;
    // An empty range would divide by zero, so the knob rests at the left end.
    const float share = span != 0.0f ? (m_Value - minimum) / span : 0.0f;
    const float scale = ui.GetCanvas().Scale();
    const float middle = area.y + area.height * 0.5f;
    const float thickness = std::max(area.height * 0.2f, 2.0f * scale);
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const float at = left + share * travel;
    list.AddRectFilled(ImVec2(left, middle - thickness * 0.5f), ImVec2(left + travel, middle + thickness * 0.5f),
                       UiText::Packed(trackColor), thickness * 0.5f);
    list.AddRectFilled(ImVec2(left, middle - thickness * 0.5f), ImVec2(at, middle + thickness * 0.5f),
                       UiText::Packed(fillColor), thickness * 0.5f);
    const bool hovered = ImGui::IsItemHovered() || ImGui::IsItemActive();
    list.AddCircleFilled(ImVec2(at, middle), knob * (hovered ? 0.8f : 0.7f), UiText::Packed(knobColor));
}

}  // namespace arena
