#pragma once

#include <glm/glm.hpp>

namespace arena {

class Collider;
class RigidBody;

// A new contact between two solid colliders, as told to one of them: everything here
// describes the other side.
struct Collision {
    Collider* collider = nullptr;
    RigidBody* rigidBody = nullptr;  // null for a static collider
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // points from the other collider toward the receiver
    glm::vec3 relativeVelocity{0.0f};  // receiver's velocity minus the other's
};

}  // namespace arena
