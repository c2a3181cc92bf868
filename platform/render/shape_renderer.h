#pragma once

#include <glm/vec4.hpp>

#include "platform/core/component.h"
#include "platform/render/primitive_mesh.h"

namespace arena {

// Draws one built-in shape with its object's transform in a flat colour. `enabled` hides it.
class ShapeRenderer : public Component {
public:
    ShapeRenderer() = default;
    explicit ShapeRenderer(Shape shapeToDraw, const glm::vec4& shapeColor = glm::vec4(1.0f))
        : shape(shapeToDraw), color(shapeColor) {}

    Shape shape = Shape::Box;
    glm::vec4 color{1.0f};
    bool castShadows = true;
    // Scenery that stays where it is put unless something hits it: a renderer may keep its
    // shadow from frame to frame. The renderer checks this against where the shape is drawn.
    bool staticCaster = false;
    // False for marks that must keep their colour under a ShapeTint above them.
    bool tinted = true;
};

}  // namespace arena
