/*
 * Paints a widget's rectangle into the current ImGui window, as a tinted texture when there is one
 * and as a filled, optionally rounded rectangle otherwise.
 */
#include "platform/ui/image_panel.h"

#include "platform/ui/ui_context.h"
#include "platform/ui/ui_text.h"

namespace arena {

void ImagePanel::Draw(UiContext& ui) {
    const GuiRect area = ScreenRect();
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImVec2 low(area.x, area.y);
    const ImVec2 high(area.x + area.width, area.y + area.height);
    if (texture) {
        list.AddImage(ui.TextureId(texture), low, high, ImVec2(0, 0), ImVec2(1, 1), UiText::Packed(color));
    } else {
        // The radius is in reference pixels, so it grows with the canvas as the panel does.
        list.AddRectFilled(low, high, UiText::Packed(color), cornerRadius * ui.GetCanvas().Scale());
    }
}

}  // namespace arena
