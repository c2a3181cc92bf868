/*
 * Derives the Bullet shape and the volume from one radius rule, so they agree.
 */
#include "platform/physics/sphere_collider.h"

#include <algorithm>

#include <btBulletCollisionCommon.h>
#include <glm/gtc/constants.hpp>

namespace arena {

namespace {
float ScaledRadius(float radius, const glm::vec3& scale) {
    // Absolute values allow for mirrored scales: radius 0.5 at scale (1, -3, 2) gives 1.5. The
    // floor keeps the radius positive.
    const glm::vec3 s = glm::abs(scale);
    return std::max(std::abs(radius) * std::max({s.x, s.y, s.z}), 1e-4f);
}
}  // namespace

std::unique_ptr<btCollisionShape> SphereCollider::BuildShape(const glm::vec3& scale) const {
    return std::make_unique<btSphereShape>(ScaledRadius(radius, scale));
}

float SphereCollider::ShapeVolume(const glm::vec3& scale) const {
    const float r = ScaledRadius(radius, scale);
    return 4.0f / 3.0f * glm::pi<float>() * r * r * r;
}

}  // namespace arena
