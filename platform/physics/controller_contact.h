#pragma once

#include <glm/glm.hpp>

namespace arena {

class CharacterController;
class Collider;

// A collider that a character controller touched during one move.
struct ControllerContact {
    CharacterController* controller = nullptr;
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // surface normal of the touched collider
    // Unit direction of the part of the move that touched: the requested horizontal motion
    // for walls and boxes, straight down or up for floors and ceilings.
    glm::vec3 moveDirection{0.0f};
    float moveLength = 0.0f;  // length of the whole requested move
};

}  // namespace arena
