#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace arena {

// Euler angles in degrees, applied z first, then x, then y; the decomposition returns each
// angle in [0, 360), as the game's wire format expects.
glm::quat QuatFromEuler(const glm::vec3& degrees);
glm::vec3 EulerFromQuat(const glm::quat& rotation);

}  // namespace arena
