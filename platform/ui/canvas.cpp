/*
 * Turns rectangles in reference units into screen pixels with one scale for both axes, so shapes
 * keep their proportions.
 */
#include "platform/ui/canvas.h"

#include <algorithm>

namespace arena {

Canvas::Canvas(float screenWidth, float screenHeight)
    : m_Screen(std::max(screenWidth, 1.0f), std::max(screenHeight, 1.0f)),
      m_Scale(std::min(m_Screen.x / kReferenceWidth, m_Screen.y / kReferenceHeight)) {}

// On a 1024x768 screen the scale is min(0.8, 1.07) = 0.8, so an offset of (-640, -360) from the
// centre anchor lands at (0, 96).
GuiRect Canvas::ToScreen(const CanvasRect& rect) const {
    const glm::vec2 corner = rect.anchor * m_Screen + rect.position * m_Scale;
    const glm::vec2 size = rect.size * m_Scale + rect.stretch * m_Screen;
    return GuiRect{corner.x, corner.y, size.x, size.y};
}

}  // namespace arena
