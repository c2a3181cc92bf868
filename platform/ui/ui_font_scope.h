#pragma once

#include <imgui.h>

#include "platform/ui/gui_rect.h"

namespace arena {

class UiContext;

// For ImGui's own widgets: selects the font and scale that draw text at a pixel size, and a
// frame padding that makes the widget fill the rectangle's height, until the scope ends.
class UiFontScope {
public:
    UiFontScope(UiContext& ui, float pixelSize, const GuiRect& rect);
    UiFontScope(const UiFontScope&) = delete;
    UiFontScope& operator=(const UiFontScope&) = delete;
    ~UiFontScope();

    // Applies the same scale to the window opened since (a drop-down's popup list).
    void ApplyToCurrentWindow() const;

private:
    float m_Scale;
};

}  // namespace arena
