/*
 * Keeps a list of options, the selected index and the caption in step, and shows them as an ImGui
 * combo box. Methods that change the options or the index end in RefreshShownValue, which rewrites
 * the caption and so replaces one set by hand. A choice made in the list goes through Select, the
 * one path that notifies listeners.
 */
#include "platform/ui/drop_down.h"

#include <imgui.h>

#include "platform/ui/ui_context.h"
#include "platform/ui/ui_font_scope.h"

namespace arena {

void DropDown::ClearOptions() {
    m_Options.clear();
    // Index 0 is kept even with no options, so the first one added becomes the selection and its
    // text the caption, without a notification.
    m_Value = 0;
    RefreshShownValue();
}

void DropDown::AddOption(std::string option) {
    m_Options.push_back(std::move(option));
    RefreshShownValue();
}

void DropDown::AddOptions(const std::vector<std::string>& options) {
    m_Options.insert(m_Options.end(), options.begin(), options.end());
    RefreshShownValue();
}

void DropDown::Select(int index) {
    if (index < 0 || index >= static_cast<int>(m_Options.size()) || index == m_Value) return;
    // The value and caption are updated first, so a handler already sees the new selection.
    SetValueWithoutNotify(index);
    onValueChanged.Invoke(index);
}

void DropDown::SetValueWithoutNotify(int index) {
    if (index < 0 || index >= static_cast<int>(m_Options.size())) return;
    m_Value = index;
    RefreshShownValue();
}

void DropDown::RefreshShownValue() {
    const bool valid = m_Value >= 0 && m_Value < static_cast<int>(m_Options.size());
    captionText = valid ? m_Options[static_cast<std::size_t>(m_Value)] : std::string();
}

void DropDown::Draw(UiContext& ui) {
    const GuiRect area = ScreenRect();
    UiFontScope font(ui, fontSize * ui.GetCanvas().Scale(), area);
    ImGui::SetCursorScreenPos(ImVec2(area.x, area.y));
    ImGui::SetNextItemWidth(area.width);
    int chosen = -1;
    if (ImGui::BeginCombo("##options", captionText.c_str())) {
        font.ApplyToCurrentWindow();
        for (std::size_t i = 0; i < m_Options.size(); ++i) {
            // The index as id keeps options with identical text apart.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(m_Options[i].c_str(), static_cast<int>(i) == m_Value)) chosen = static_cast<int>(i);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // After the list is closed, so a handler that rebuilds the options does not pull them out
    // from under the loop.
    if (chosen >= 0) Select(chosen);
}

}  // namespace arena
