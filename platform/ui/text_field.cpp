/*
 * Places an ImGui input line over the widget's rectangle, lets it edit the member string directly,
 * and turns ImGui's answers into the two events.
 */
#include "platform/ui/text_field.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "platform/ui/ui_context.h"
#include "platform/ui/ui_font_scope.h"

namespace arena {

void TextField::Draw(UiContext& ui) {
    const GuiRect area = ScreenRect();
    UiFontScope font(ui, fontSize * ui.GetCanvas().Scale(), area);
    ImGui::SetCursorScreenPos(ImVec2(area.x, area.y));
    ImGui::SetNextItemWidth(area.width);
    const bool edited = ImGui::InputTextWithHint("##text", placeholder.c_str(), &text);
    // This query refers to the last submitted item, so it is asked before a handler runs that
    // might submit others.
    const bool finished = ImGui::IsItemDeactivatedAfterEdit();
    if (edited) onValueChanged.Invoke(text);
    if (finished) onEndEdit.Invoke(text);
}

}  // namespace arena
