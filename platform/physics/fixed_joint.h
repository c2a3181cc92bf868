#pragma once

#include <cstdint>
#include <memory>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/component.h"
#include "platform/core/ref.h"

class btTypedConstraint;

namespace arena {

class PhysicsWorld;
class RigidBody;

// Holds the body on this object rigidly to connectedBody, in the relative pose the two had
// when the joint first took hold of that body. The joint acts while both bodies are in the
// world and at least one of them is dynamic; without a connected body it does nothing.
class FixedJoint final : public Component {
public:
    Ref<RigidBody> connectedBody;
    // Whether the two joined bodies still collide; read when the joint takes hold.
    bool enableCollision = false;

    FixedJoint();
    ~FixedJoint() override;

    void OnCreate() override;
    void OnDestroyed() override;

    bool IsActing() const { return m_Constraint != nullptr; }

private:
    friend class PhysicsWorld;

    void Sync();
    void RemoveConstraint();
    bool Uses(const RigidBody& body) const;

    PhysicsWorld* m_World = nullptr;
    RigidBody* m_OwnBody = nullptr;
    std::unique_ptr<btTypedConstraint> m_Constraint;
    RigidBody* m_ConstraintOther = nullptr;
    bool m_CollisionOff = false;  // as the constraint was made
    // What the last look saw: while the target is the same, no body was made or destroyed and
    // neither body entered or left the world, the joint's state still holds.
    bool Unchanged() const;
    RigidBody* m_LookedAtTarget = nullptr;
    std::uint64_t m_LookedAtRegistrations = ~std::uint64_t{0};
    std::uint32_t m_LookedAtOwnStints = 0;
    std::uint32_t m_LookedAtTargetStints = 0;
    std::uint32_t m_FramesFor = 0;  // serial of the body the relative pose was taken against
    glm::vec3 m_FramePosition{0.0f};
    glm::quat m_FrameRotation{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace arena
