/*
 * Measures a piece of text, places it in its rectangle and draws it clipped, with the colour
 * packed into ImGui's 32-bit form.
 */
#include "platform/ui/ui_text.h"

#include <cmath>

namespace arena {

ImU32 UiText::Packed(const glm::vec4& color) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(color.r, color.g, color.b, color.a));
}

void UiText::Draw(ImDrawList& list, ImFont& font, float pixelSize, const GuiRect& rect, TextAlign align,
                  const glm::vec4& color, std::string_view text) {
    if (text.empty()) return;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const ImVec2 size = font.CalcTextSizeA(pixelSize, 1e30f, 0.0f, begin, end);
    // The enum runs row by row, so Right, value 5, gives column 2 and row 1: all the spare width
    // and half the spare height go before the text.
    const int column = static_cast<int>(align) % 3;  // 0 left, 1 centre, 2 right
    const int row = static_cast<int>(align) / 3;     // 0 top, 1 middle, 2 bottom
    const float x = rect.x + (rect.width - size.x) * 0.5f * static_cast<float>(column);
    const float y = rect.y + (rect.height - size.y) * 0.5f * static_cast<float>(row);
    const ImVec4 clip(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
    list.AddText(&font, pixelSize, ImVec2(std::floor(x), std::floor(y)), Packed(color), begin, end, 0.0f, &clip);
}

}  // namespace arena
