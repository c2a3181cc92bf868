/*
 * Converts between Euler angles in degrees and quaternions. Both directions rely on the product Ry
 * * Rx * Rz, so the order can only be changed in both together.
 */
#include "platform/core/euler.h"

#include <cmath>

namespace arena {

glm::quat QuatFromEuler(const glm::vec3& degrees) {
    const glm::vec3 radians = glm::radians(degrees);
    const glm::quat qx = glm::angleAxis(radians.x, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::quat qy = glm::angleAxis(radians.y, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::quat qz = glm::angleAxis(radians.z, glm::vec3(0.0f, 0.0f, 1.0f));
    return qy * qx * qz;
}

namespace {
float Wrap360(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f) wrapped += 360.0f;
    // A tiny negative angle such as -0.00001 rounds to exactly 360 when 360 is added, so values
    // this close to the top become 0 to stay below 360.
    if (wrapped >= 359.9995f) wrapped = 0.0f;
    return wrapped;
}
}  // namespace

glm::vec3 EulerFromQuat(const glm::quat& rotation) {
    const glm::quat q = glm::normalize(rotation);
    // For R = Ry * Rx * Rz the matrix element m21 (row 1, column 2) is -sin(x).
    const glm::mat3 m = glm::mat3_cast(q);  // column-major: m[column][row]
    const float sinX = -m[2][1];
    float x;
    float y;
    float z;
    if (std::abs(sinX) > 0.99999f) {
        // Gimbal lock: z folds into y.
        x = std::copysign(90.0f, sinX);
        // With x at 90 only y - z can be recovered, so angles (90, 30, 10) come back as (90, 20,
        // 0).
        y = glm::degrees(std::atan2(-m[0][2], m[0][0]));
        z = 0.0f;
    } else {
        x = glm::degrees(std::asin(sinX));
        y = glm::degrees(std::atan2(m[2][0], m[2][2]));
        z = glm::degrees(std::atan2(m[0][1], m[1][1]));
    }
    return {Wrap360(x), Wrap360(y), Wrap360(z)};
}

}  // namespace arena
