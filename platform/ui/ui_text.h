#pragma once

#include <string_view>

#include <glm/vec4.hpp>
#include <imgui.h>

#include "platform/ui/gui_rect.h"

namespace arena {

enum class TextAlign { TopLeft, Top, TopRight, Left, Centre, Right, BottomLeft, Bottom, BottomRight };

// Text placed in a rectangle by alignment and clipped to it.
class UiText {
public:
    static void Draw(ImDrawList& list, ImFont& font, float pixelSize, const GuiRect& rect, TextAlign align,
                     const glm::vec4& color, std::string_view text);
    static ImU32 Packed(const glm::vec4& color);
};

}  // namespace arena
