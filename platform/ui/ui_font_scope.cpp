/*
 * Pushes a font, a window scale and a frame padding for the scope's lifetime, and undoes them in
 * reverse order.
 */
#include "platform/ui/ui_font_scope.h"

#include <algorithm>

#include "platform/ui/ui_context.h"

namespace arena {

UiFontScope::UiFontScope(UiContext& ui, float pixelSize, const GuiRect& rect) {
    ImFont* font = ui.Fonts().Pick(pixelSize);
    m_Scale = pixelSize / font->FontSize;
    ImGui::PushFont(font);
    ImGui::SetWindowFontScale(m_Scale);
    // In a 60-pixel-high rectangle, 28-pixel text gets 16 above and below; text taller than the
    // rectangle gets none.
    const float padding = std::max(0.0f, 0.5f * (rect.height - pixelSize));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.3f * pixelSize, padding));
}

UiFontScope::~UiFontScope() {
    ImGui::PopStyleVar();
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopFont();
}

void UiFontScope::ApplyToCurrentWindow() const {
    ImGui::SetWindowFontScale(m_Scale);
}

}  // namespace arena
