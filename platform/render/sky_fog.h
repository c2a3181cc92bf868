#pragma once

#include <glm/vec3.hpp>

#include "platform/core/component.h"

namespace arena {

// The surroundings of a scene where nothing is drawn: a sky graded from the horizon up, and
// flat land at groundHeight that fades into the horizon's haze with distance, as drawn shapes
// do between fogStart and fogEnd (units from the camera). The first active one is used; without
// one the camera's background colour fills the void and nothing is fogged.
class SkyFog : public Component {
public:
    glm::vec3 zenithColor{0.33f, 0.52f, 0.82f};
    glm::vec3 horizonColor{0.74f, 0.81f, 0.88f};
    glm::vec3 groundColor{0.27f, 0.34f, 0.25f};
    float groundHeight = 0.0f;
    float fogStart = 20.0f;
    float fogEnd = 95.0f;
};

}  // namespace arena
