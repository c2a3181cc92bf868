#pragma once

#include <glm/vec3.hpp>

#include "platform/core/component.h"

namespace arena {

// Sunlight along its object's forward direction. The first active one lights the scene.
class DirectionalLight : public Component {
public:
    glm::vec3 color{1.0f, 0.97f, 0.92f};
    float intensity = 1.0f;
    // Light that reaches surfaces facing away and shadowed ones.
    float ambient = 0.35f;
    // Tints of that light from above and from below (hemisphere light): faces in between mix them.
    glm::vec3 skyAmbient{1.0f};
    glm::vec3 groundAmbient{1.0f};
    bool shadows = true;
};

}  // namespace arena
