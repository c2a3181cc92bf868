#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/component.h"
#include "platform/physics/physics_proxy.h"

class btCompoundShape;
class btRigidBody;

namespace arena {

class Collider;
class PhysicsWorld;

// A simulated body made of the enabled colliders on its own object; its centre of mass is the
// volume-weighted centre of those colliders. It is in the world while its object is active
// (it has no switch of its own: enabled is not consulted). After each step a dynamic body
// writes its pose to its object; moving the object by hand (or through a parent) moves the
// body. A kinematic body only follows its object.
class RigidBody final : public Component {
public:
    float mass = 1.0f;
    float drag = 0.0f;  // velocity decays by e^(-drag * seconds)
    float angularDrag = 0.05f;
    // When positive, the body never goes faster: what a force would add beyond it in a step
    // is cut before the step moves the body.
    float maxSpeed = 0.0f;
    bool useGravity = true;
    bool isKinematic = false;
    bool freezeRotationX = false;
    bool freezeRotationY = false;
    bool freezeRotationZ = false;

    RigidBody();
    ~RigidBody() override;

    void OnCreate() override;
    void OnDestroyed() override;

    glm::vec3 Velocity() const;
    void SetVelocity(const glm::vec3& velocity);
    glm::vec3 AngularVelocity() const;  // radians per second
    void SetAngularVelocity(const glm::vec3& velocity);

    // A force acting through the whole next step; forces add up until that step. Kinematic
    // bodies and bodies outside the world ignore forces.
    void ApplyForce(const glm::vec3& force);
    // Pushes away from centre shifted down by upwardShift, with strength falling linearly from
    // the centre to nothing at radius (no fall-off when radius is not positive).
    void ApplyBlastForce(float strength, const glm::vec3& centre, float radius, float upwardShift);

    glm::vec3 WorldCenterOfMass() const;
    // The velocity going into the last step, before contacts changed it.
    glm::vec3 VelocityBeforeStep() const { return m_VelocityBeforeStep; }
    bool InWorld() const { return m_InWorld; }
    bool IsSleeping() const;
    std::uint32_t Serial() const { return m_Serial; }

private:
    friend class PhysicsWorld;
    friend class FixedJoint;
    friend class PairFilter;

    struct Member {
        Collider* collider;
        std::array<float, 4> dimensions;
        glm::vec3 center;
        bool trigger;
        bool operator==(const Member&) const = default;
    };

    void Attach(Collider& collider);
    void Detach(Collider& collider);
    void Sync();
    // Start loading what Sync reads, a link at a time: the object and the list of colliders,
    // then the colliders.
    void PrefetchLinks() const;
    void PrefetchColliders() const;
    void Enter(const glm::vec3& scale, int layer, bool trigger);
    void LeaveWorld();
    void ApplySettings();
    // Also notes the velocity going into the step.
    void ApplyPendingForce(float stepSeconds);
    void WriteBack();
    bool JoinedWithoutCollision(const RigidBody& other) const {
        return std::find(m_NoCollision.begin(), m_NoCollision.end(), &other) != m_NoCollision.end();
    }

    PhysicsWorld* m_World = nullptr;
    std::uint32_t m_Serial = 0;
    std::unique_ptr<btRigidBody> m_Rigid;
    std::unique_ptr<btCompoundShape> m_Compound;
    PhysicsProxy m_Proxy;
    std::vector<Collider*> m_Colliders;
    std::vector<Member> m_Members;
    // Bodies a joint holds to this one with their collision off, once per such joint.
    std::vector<const RigidBody*> m_NoCollision;
    bool m_InWorld = false;
    bool m_WasAwake = false;
    std::uint32_t m_Stints = 0;  // counts entries into and exits from Bullet's world

    glm::vec3 m_CenterOfMass{0.0f};  // in the object's axes, scaled
    glm::vec3 m_PendingForce{0.0f};
    glm::vec3 m_VelocityBeforeStep{0.0f};
    // The object pose Bullet last took or gave; a difference means the object was moved.
    glm::vec3 m_PosePosition{0.0f};
    glm::quat m_PoseRotation{1.0f, 0.0f, 0.0f, 0.0f};

    // What the Bullet body was last built or set up with.
    glm::vec3 m_AppliedScale{0.0f};
    bool m_AppliedKinematic = false;
    float m_AppliedMass = 0.0f;
    unsigned m_AppliedGeneration = 0;
    float m_AppliedDrag = -1.0f;
    float m_AppliedAngularDrag = -1.0f;
    glm::bvec3 m_AppliedFreeze{false};
    bool m_AppliedGravityOn = false;
    glm::vec3 m_AppliedGravity{0.0f};
};

}  // namespace arena
