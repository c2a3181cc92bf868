#pragma once

#include "platform/physics/collider.h"

namespace arena {

class SphereCollider final : public Collider {
public:
    float radius = 0.5f;  // scaled by the largest axis of the object's scale

protected:
    Dimensions ShapeDimensions() const override { return {radius, 0.0f, 0.0f, 0.0f}; }
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3& scale) const override;
    float ShapeVolume(const glm::vec3& scale) const override;
};

}  // namespace arena
