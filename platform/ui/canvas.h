#pragma once

#include <glm/vec2.hpp>

#include "platform/ui/gui_rect.h"

namespace arena {

// Where a widget sits on the 1280x720 reference canvas: `anchor` picks a point of the screen
// (0,0 top-left, 1,1 bottom-right), `position` is the widget's top-left corner relative to
// that point and `size` its size, both in reference pixels; `stretch` adds that share of the
// screen's own size to the size, for backgrounds that cover the screen whatever its shape.
struct CanvasRect {
    glm::vec2 anchor{0.0f};
    glm::vec2 position{0.0f};
    glm::vec2 size{160.0f, 40.0f};
    glm::vec2 stretch{0.0f};

    // A rectangle placed by its top-left corner on the reference canvas, at the screen's corner.
    static CanvasRect TopLeft(glm::vec2 position, glm::vec2 size) { return {{0.0f, 0.0f}, position, size}; }
    // The same on a reference canvas laid in the middle of the screen, so a layout made for
    // 1280x720 stays together, centred, on a screen of another shape.
    static CanvasRect OnReference(glm::vec2 position, glm::vec2 size) {
        return {{0.5f, 0.5f}, position - glm::vec2(640.0f, 360.0f), size};
    }
    // A rectangle centred on an anchor point, shifted by offset.
    static CanvasRect Centred(glm::vec2 anchor, glm::vec2 offset, glm::vec2 size) {
        return {anchor, offset - 0.5f * size, size};
    }
    // The whole screen.
    static CanvasRect FullScreen() { return {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}}; }
};

// Maps reference-canvas rectangles to the screen: one uniform scale that fits the reference
// canvas into the screen, with anchors following the screen's edges.
class Canvas {
public:
    static constexpr float kReferenceWidth = 1280.0f;
    static constexpr float kReferenceHeight = 720.0f;

    Canvas(float screenWidth, float screenHeight);

    float Scale() const { return m_Scale; }
    GuiRect ToScreen(const CanvasRect& rect) const;

private:
    glm::vec2 m_Screen;
    float m_Scale;
};

}  // namespace arena
