#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/component.h"
#include "platform/physics/physics_proxy.h"

class btCollisionObject;
class btCollisionShape;

namespace arena {

class PhysicsWorld;
class RigidBody;

// A collision shape on a scene object. With a RigidBody on the same object it is part of that
// body; otherwise it is a static collider that follows its object when moved by hand. The
// physics layer is the object's layer. A disabled collider, or one on an inactive object,
// touches nothing and is found by no query.
class Collider : public Component {
public:
    bool isTrigger = false;
    glm::vec3 center{0.0f};  // offset of the shape in the object's local space

    Collider();
    ~Collider() override;

    void OnCreate() override;
    void OnDestroyed() override;

    RigidBody* AttachedRigidBody() const { return m_Body; }
    // Names the collider in contact bookkeeping; never reused within one world.
    std::uint32_t Serial() const { return m_Serial; }
    bool IsTriggerShape() const { return TriggerShape(); }

protected:
    using Dimensions = std::array<float, 4>;
    // The settings that shape the collider; a change rebuilds its Bullet shape.
    virtual Dimensions ShapeDimensions() const = 0;
    virtual std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3& scale) const = 0;
    // Weighs the collider when several make up one body's centre of mass.
    virtual float ShapeVolume(const glm::vec3& scale) const = 0;
    virtual bool TriggerShape() const { return isTrigger; }
    virtual bool JoinsBody() const { return true; }
    virtual PhysicsProxy::Motion StandaloneMotion() const { return PhysicsProxy::Motion::Static; }
    // World pose of the collider's own collision object.
    virtual void StandalonePose(glm::vec3& position, glm::quat& rotation) const;

    PhysicsWorld* World() const { return m_World; }
    btCollisionShape* Shape() const { return m_Shape.get(); }
    const btCollisionObject* OwnObject() const { return m_OwnInWorld ? m_Own.get() : nullptr; }
    void EnsureShape(const glm::vec3& scale);
    // Puts its own collision object where StandalonePose says, without waiting for the step.
    void RefreshStandalonePose();

private:
    friend class PhysicsWorld;
    friend class RigidBody;
    enum class Role { Standalone, InBody, Follower, Off };

    void SyncStandalone();
    void LeaveWorld();

    PhysicsWorld* m_World = nullptr;
    RigidBody* m_Body = nullptr;
    std::uint32_t m_Serial = 0;
    Role m_Role = Role::Standalone;

    std::unique_ptr<btCollisionShape> m_Shape;
    Dimensions m_ShapeDimensions{};
    glm::vec3 m_ShapeScale{0.0f};

    // Its own collision object, used unless it is part of a body's shape.
    std::unique_ptr<btCollisionObject> m_Own;
    PhysicsProxy m_Proxy;
    bool m_OwnInWorld = false;
    unsigned m_AppliedGeneration = 0;
    glm::vec3 m_PosePosition{0.0f};
    glm::quat m_PoseRotation{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace arena
