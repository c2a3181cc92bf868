/*
 * Turns radius, height and scale into a Bullet capsule, whose height leaves out the caps, and
 * computes its volume from the same two numbers.
 */
#include "platform/physics/capsule_collider.h"

#include <algorithm>

#include <btBulletCollisionCommon.h>
#include <glm/gtc/constants.hpp>

namespace arena {

namespace {
struct Capsule {
    float radius;
    float cylinder;
};

Capsule Scaled(float radius, float height, const glm::vec3& scale) {
    const glm::vec3 s = glm::abs(scale);
    const float r = std::max(std::abs(radius) * std::max(s.x, s.z), 1e-4f);
    const float h = std::abs(height) * s.y;
    // Radius 0.5 and height 2 at scale (1, 2, 3) give r 1.5, h 4 and cylinder 1; too small a
    // height leaves a sphere.
    return {r, std::max(h - 2.0f * r, 0.0f)};
}
}  // namespace

std::unique_ptr<btCollisionShape> CapsuleCollider::BuildShape(const glm::vec3& scale) const {
    const Capsule capsule = Scaled(radius, height, scale);
    return std::make_unique<btCapsuleShape>(capsule.radius, capsule.cylinder);
}

float CapsuleCollider::ShapeVolume(const glm::vec3& scale) const {
    const Capsule c = Scaled(radius, height, scale);
    const float pi = glm::pi<float>();
    return pi * c.radius * c.radius * c.cylinder + 4.0f / 3.0f * pi * c.radius * c.radius * c.radius;
}

}  // namespace arena
