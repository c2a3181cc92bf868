#include "platform/ui/label.h"

#include <algorithm>

#include "platform/ui/ui_context.h"

namespace arena {

float Label::FittedPixels(const UiFonts& fonts, float pixels, const GuiRect& rect, std::string_view text) {
    if (text.empty() || pixels <= 0.0f) return pixels;
    const ImVec2 size = fonts.Pick(pixels)->CalcTextSizeA(pixels, 1e30f, 0.0f, text.data(), text.data() + text.size());
    const float fit = std::min(size.x > rect.width ? rect.width / size.x : 1.0f, size.y > rect.height ? rect.height / size.y : 1.0f);
    if (fit >= 1.0f) return pixels;
    // The baked font picked for the smaller size may measure a little wider than this one.
    return pixels * std::max(fit * 0.97f, 0.0f);
}

void Label::Draw(UiContext& ui) {
    const GuiRect area = ScreenRect();
    const float pixels = FittedPixels(ui.Fonts(), fontSize * ui.GetCanvas().Scale(), area, text);
    UiText::Draw(*ImGui::GetWindowDrawList(), *ui.Fonts().Pick(pixels), pixels, area, align, color, text);
}

}  // namespace arena
