#pragma once

#include <glm/vec2.hpp>

namespace arena {

// A screen rectangle in pixels with its origin at the top-left of the screen.
struct GuiRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    glm::vec2 Centre() const { return {x + 0.5f * width, y + 0.5f * height}; }
    bool Contains(glm::vec2 point) const {
        return point.x >= x && point.y >= y && point.x < x + width && point.y < y + height;
    }
};

}  // namespace arena
