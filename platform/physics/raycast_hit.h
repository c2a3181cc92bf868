/*
 * Plain data for a ray's hit; it doesn't own the collider.
 */
#pragma once

#include <glm/glm.hpp>

namespace arena {

class Collider;

struct RaycastHit {
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
};

}  // namespace arena
