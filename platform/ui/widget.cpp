/*
 * Maps a widget's canvas rectangle to the screen and brackets its drawing with ImGui ids, both
 * through the engine's active UI context.
 */
#include "platform/ui/widget.h"

#include <imgui.h>

#include "platform/core/engine.h"
#include "platform/render/screen.h"
#include "platform/ui/ui_context.h"

namespace arena {

GuiRect Widget::ScreenRect() const {
    if (UiContext* ui = UiContext::Active(GetEngine())) return ui->GetCanvas().ToScreen(rect);
    const Screen& screen = Screen::Of(GetEngine());
    return Canvas(static_cast<float>(screen.width), static_cast<float>(screen.height)).ToScreen(rect);
}

void Widget::OnGuiPass() {
    UiContext* ui = UiContext::Active(GetEngine());
    if (ui == nullptr) return;
    ImGui::PushID(static_cast<int>(Object().Id()));
    // Widgets on one object share its id; the address tells them apart.
    ImGui::PushID(this);
    Draw(*ui);
    ImGui::PopID();
    ImGui::PopID();
}

}  // namespace arena
