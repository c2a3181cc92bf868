/*
 * Builds a Bullet box from edge lengths and scale, and takes its volume from the same clamped half
 * extents, so weight and shape agree.
 */
#include "platform/physics/box_collider.h"

#include <algorithm>

#include <btBulletCollisionCommon.h>

#include "platform/physics/bullet_convert.h"

namespace arena {

namespace {
glm::vec3 HalfExtents(const glm::vec3& size, const glm::vec3& scale) {
    // A mirrored scale counts as positive, and a flat side keeps 0.0001: size 2 at scale -3 gives
    // 3.
    return glm::max(glm::abs(size * scale) * 0.5f, glm::vec3(1e-4f));
}
}  // namespace

std::unique_ptr<btCollisionShape> BoxCollider::BuildShape(const glm::vec3& scale) const {
    const glm::vec3 half = HalfExtents(size, scale);
    auto shape = std::make_unique<btBoxShape>(ToBullet(half));
    // Bullet keeps the margin inside the box; thin boxes need a thinner one.
    const float smallest = std::min({half.x, half.y, half.z});
    if (smallest < 2.0f * shape->getMargin()) shape->setMargin(smallest * 0.5f);
    return shape;
}

float BoxCollider::ShapeVolume(const glm::vec3& scale) const {
    const glm::vec3 half = HalfExtents(size, scale);
    return 8.0f * half.x * half.y * half.z;
}

}  // namespace arena
