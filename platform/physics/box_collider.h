#pragma once

#include "platform/physics/collider.h"

namespace arena {

class BoxCollider final : public Collider {
public:
    glm::vec3 size{1.0f};  // full edge lengths in the object's local space

protected:
    Dimensions ShapeDimensions() const override { return {size.x, size.y, size.z, 0.0f}; }
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3& scale) const override;
    float ShapeVolume(const glm::vec3& scale) const override;
};

}  // namespace arena
