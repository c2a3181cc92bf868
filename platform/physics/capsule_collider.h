#pragma once

#include "platform/physics/collider.h"

namespace arena {

// An upright capsule along the object's local y axis.
class CapsuleCollider final : public Collider {
public:
    float radius = 0.5f;  // scaled by the larger of the x and z scales
    float height = 2.0f;  // end to end, caps included; scaled by the y scale

protected:
    Dimensions ShapeDimensions() const override { return {radius, height, 0.0f, 0.0f}; }
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3& scale) const override;
    float ShapeVolume(const glm::vec3& scale) const override;
};

}  // namespace arena
