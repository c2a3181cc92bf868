/*
 * Keeps a collider's Bullet shape and its own collision object in step with the scene object.
 * OnCreate registers it with the PhysicsWorld; SyncStandalone compares the wanted state with what
 * was last applied and then does nothing, moves the object, or takes it out and adds it anew. The
 * world's counters are changed here only together with m_OwnInWorld, so each add is matched by one
 * removal.
 */
#include "platform/physics/collider.h"

#include <btBulletDynamicsCommon.h>

#include "platform/core/engine.h"
#include "platform/physics/bullet_convert.h"
#include "platform/physics/physics_world.h"

namespace arena {

Collider::Collider() = default;

Collider::~Collider() {
    if (m_World != nullptr) m_World->Unregister(*this);
}

void Collider::OnCreate() {
    if (auto* world = GetEngine().GetSystem<PhysicsWorld>()) world->Register(*this);
}

void Collider::OnDestroyed() {
    if (m_World != nullptr) m_World->Unregister(*this);
}

void Collider::StandalonePose(glm::vec3& position, glm::quat& rotation) const {
    const Transform& transform = GetTransform();
    rotation = transform.Rotation();
    // Scale first, then rotation: center (1, 0, 0) at scale 2, turned 90 degrees about y, lands 2
    // units along -z from the object.
    position = transform.Position() + rotation * (center * transform.LossyScale());
}

void Collider::EnsureShape(const glm::vec3& scale) {
    const Dimensions dimensions = ShapeDimensions();
    if (m_Shape && dimensions == m_ShapeDimensions && scale == m_ShapeScale) return;
    // Nothing in the world may keep pointing at the shape that is about to go.
    LeaveWorld();
    m_Shape = BuildShape(scale);
    m_ShapeDimensions = dimensions;
    m_ShapeScale = scale;
}

// Must run before m_Proxy.motion is overwritten: the counters go down by the motion the object was
// added with. Does nothing when it is already out.
void Collider::LeaveWorld() {
    if (!m_OwnInWorld) return;
    m_World->Bullet().removeCollisionObject(m_Own.get());
    m_OwnInWorld = false;
    m_World->NoteWorldChange();
    if (m_Proxy.motion != PhysicsProxy::Motion::Static) --m_World->m_MovingStandalone;
    if (m_Proxy.motion == PhysicsProxy::Motion::Controller) --m_World->m_Controllers;
}

void Collider::RefreshStandalonePose() {
    if (!m_OwnInWorld) return;
    StandalonePose(m_PosePosition, m_PoseRotation);
    m_Own->setWorldTransform(ToBullet(m_PosePosition, m_PoseRotation));
    // The broadphase would otherwise go on finding it at its old bounds.
    m_World->Bullet().updateSingleAabb(m_Own.get());
    m_World->NoteWorldChange();
}

void Collider::SyncStandalone() {
    const bool wanted = (m_Role == Role::Standalone || m_Role == Role::Follower) && enabled &&
                        Object().ActiveInHierarchy();
    if (!wanted) {
        LeaveWorld();
        return;
    }
    using Motion = PhysicsProxy::Motion;
    const glm::vec3 scale = GetTransform().LossyScale();
    const int layer = PhysicsWorld::ClampLayer(Object().layer);
    const Motion motion = m_Role == Role::Follower ? Motion::Kinematic : StandaloneMotion();
    RigidBody* body = m_Role == Role::Follower ? m_Body : nullptr;
    const bool trigger = TriggerShape();
    // Any of these needs a removal and a fresh add; the filter generation is among them because
    // Bullet filters pairs when it forms them.
    const bool rebuild = !m_OwnInWorld || !m_Shape || ShapeDimensions() != m_ShapeDimensions ||
                         scale != m_ShapeScale || layer != m_Proxy.layer || motion != m_Proxy.motion ||
                         trigger != m_Proxy.trigger || body != m_Proxy.body ||
                         m_AppliedGeneration != m_World->FilterGeneration();
    if (!rebuild) {
        glm::vec3 position;
        glm::quat rotation;
        StandalonePose(position, rotation);
        // A collider at rest is left alone, so the world is not told of a change.
        if (position != m_PosePosition || rotation != m_PoseRotation) RefreshStandalonePose();
        return;
    }

    LeaveWorld();
    EnsureShape(scale);
    if (!m_Own) {
        m_Own = std::make_unique<btCollisionObject>();
        // Sweeps get from a Bullet object back to its collider through this pointer, so the proxy
        // must stay at its address while the object is in the world.
        m_Own->setUserPointer(&m_Proxy);
    }
    m_Own->setCollisionShape(m_Shape.get());
    m_Proxy.motion = motion;
    m_Proxy.trigger = trigger;
    m_Proxy.collides = true;
    m_Proxy.layer = layer;
    m_Proxy.body = body;
    m_Proxy.colliders.assign(1, this);

    // Bullet wakes everything whose bounds overlap an awake kinematic object; a character
    // controller would keep every box around it awake, so it is marked static and the world
    // wakes only what actually touches it.
    int flags = motion == Motion::Kinematic ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    // Overlaps are still found but push nothing.
    if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    m_Own->setCollisionFlags(flags);
    // A static collider never wakes anything and need not be looked at against sleeping bodies.
    m_Own->forceActivationState(motion == Motion::Static ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);

    StandalonePose(m_PosePosition, m_PoseRotation);
    const btTransform pose = ToBullet(m_PosePosition, m_PoseRotation);
    m_Own->setWorldTransform(pose);
    m_Own->setInterpolationWorldTransform(pose);
    // The mask of -1 rules out no group, so this side never rejects a pair by its group.
    m_World->Bullet().addCollisionObject(m_Own.get(), PhysicsWorld::LayerGroup(layer), -1);
    m_OwnInWorld = true;
    m_World->NoteWorldChange();
    if (motion != PhysicsProxy::Motion::Static) ++m_World->m_MovingStandalone;
    if (motion == PhysicsProxy::Motion::Controller) ++m_World->m_Controllers;
    m_AppliedGeneration = m_World->FilterGeneration();
}

}  // namespace arena
