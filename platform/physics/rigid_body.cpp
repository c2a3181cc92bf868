/*
 * Keeps one Bullet body in step with its scene object. Sync compares the object's pose, scale,
 * layer, colliders and settings with what was last applied, rebuilds the body through LeaveWorld
 * and Enter where its make-up changed, and otherwise adjusts it in place. ApplyPendingForce hands
 * over the gathered forces before a step, and WriteBack copies the resulting pose to the object
 * after it. Enter, Sync and WriteBack all record the pose they saw, so that the body's own
 * movement is not mistaken for a move by hand.
 */
#include "platform/physics/rigid_body.h"

#include <algorithm>
#include <cmath>

#include <btBulletDynamicsCommon.h>

#include "platform/core/engine.h"
#include "platform/physics/bullet_convert.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"

namespace arena {

namespace {
// Bullet treats a massless dynamic body as static.
constexpr float kMinimumMass = 1e-4f;

// Bullet damps by (1 - d)^t; this keeps the documented e^(-drag * t).
float BulletDamping(float drag) { return drag <= 0.0f ? 0.0f : 1.0f - std::exp(-drag); }
}  // namespace

// The Bullet body lives as long as the component, in the world or not, so velocities can be set
// before it enters. It has no shape yet; Enter supplies shape, mass and flags.
RigidBody::RigidBody() {
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, nullptr, btVector3(1.0f, 1.0f, 1.0f));
    m_Rigid = std::make_unique<btRigidBody>(info);
    m_Rigid->setUserPointer(&m_Proxy);
}

RigidBody::~RigidBody() {
    if (m_World != nullptr) m_World->Unregister(*this);
}

void RigidBody::OnCreate() {
    if (auto* world = GetEngine().GetSystem<PhysicsWorld>()) world->Register(*this);
}

void RigidBody::OnDestroyed() {
    if (m_World != nullptr) m_World->Unregister(*this);
}

glm::vec3 RigidBody::Velocity() const { return ToGlm(m_Rigid->getLinearVelocity()); }

void RigidBody::SetVelocity(const glm::vec3& velocity) {
    m_Rigid->setLinearVelocity(ToBullet(velocity));
    // Bullet does not move a sleeping body, so it has to be woken for the new velocity to take
    // effect. Outside the world the velocity is just kept until Enter.
    if (m_InWorld) m_Rigid->activate(true);
}

glm::vec3 RigidBody::AngularVelocity() const { return ToGlm(m_Rigid->getAngularVelocity()); }

void RigidBody::SetAngularVelocity(const glm::vec3& velocity) {
    m_Rigid->setAngularVelocity(ToBullet(velocity));
    if (m_InWorld) m_Rigid->activate(true);
}

void RigidBody::ApplyForce(const glm::vec3& force) { m_PendingForce += force; }

// The fall-off is measured from the real centre, the direction from the lowered one. With strength
// 100, radius 4 and a distance of 1, the fall-off is 0.75 and the force 75.
void RigidBody::ApplyBlastForce(float strength, const glm::vec3& centre, float radius, float upwardShift) {
    const glm::vec3 at = WorldCenterOfMass();
    const float distance = glm::length(at - centre);
    float falloff = 1.0f;
    if (radius > 0.0f) {
        // Beyond the radius the fall-off would turn negative and pull the body inwards.
        if (distance >= radius) return;
        falloff = 1.0f - distance / radius;
    }
    const glm::vec3 away = at - (centre - glm::vec3(0.0f, upwardShift, 0.0f));
    const float length = glm::length(away);
    // A body right at the lowered centre gives no direction to normalise, so it is pushed straight
    // up.
    const glm::vec3 direction = length > 1e-6f ? away / length : glm::vec3(0.0f, 1.0f, 0.0f);
    ApplyForce(direction * (strength * falloff));
}

glm::vec3 RigidBody::WorldCenterOfMass() const {
    // Bullet's origin for a body is its centre of mass, not the object's position. Outside the
    // world the offset is the one from the last Enter, or zero before the first.
    if (m_InWorld) return ToGlm(m_Rigid->getWorldTransform().getOrigin());
    const Transform& transform = GetTransform();
    return transform.Position() + transform.Rotation() * m_CenterOfMass;
}

bool RigidBody::IsSleeping() const { return m_InWorld && m_Rigid->getActivationState() == ISLAND_SLEEPING; }

// The role is provisional: the next Sync settles it, and rebuilds the body if the collider belongs
// in its shape.
void RigidBody::Attach(Collider& collider) {
    collider.m_Body = this;
    collider.m_Role = Collider::Role::InBody;
    m_Colliders.push_back(&collider);
}

void RigidBody::Detach(Collider& collider) {
    std::erase(m_Colliders, &collider);
    // Only a collider built into the body's shape forces it out of the world; a follower or a
    // disabled one can go without disturbing the simulation.
    const bool member = std::any_of(m_Members.begin(), m_Members.end(),
                                    [&](const Member& m) { return m.collider == &collider; });
    if (member) {
        // Its shape goes with it: leave now, rebuild at the next sync.
        LeaveWorld();
        m_Members.clear();
    }
    collider.m_Body = nullptr;
    collider.m_Role = Collider::Role::Standalone;
}

// Steps through the object in 64-byte strides, a common cache line size. Prefetching does not
// fault, so the null data pointer of an empty list is harmless.
void RigidBody::PrefetchLinks() const {
    const char* object = reinterpret_cast<const char*>(&Object());
    for (std::size_t offset = 0; offset < sizeof(SceneObject); offset += 64) __builtin_prefetch(object + offset);
    __builtin_prefetch(m_Colliders.data());
}

// Walking the list reads what PrefetchLinks asked for, so this gains most when some time has
// passed since that call.
void RigidBody::PrefetchColliders() const {
    for (const Collider* collider : m_Colliders) {
        __builtin_prefetch(collider);
        __builtin_prefetch(reinterpret_cast<const char*>(collider) + 64);
    }
}

// The order matters: roles are settled first because Enter picks its members by role, and settings
// and pose come last because they need a body in the world.
void RigidBody::Sync() {
    const bool wanted = Object().ActiveInHierarchy();
    // Its colliders share its object, so they are out of the world with it and need no role.
    if (!wanted && !m_InWorld) return;
    const Transform& transform = GetTransform();

    // A body with solid colliders is solid and carries its trigger colliders along as
    // followers; a body with only trigger colliders is itself a trigger.
    bool anySolid = false;
    for (const Collider* collider : m_Colliders) {
        if (collider->enabled && !collider->TriggerShape()) anySolid = true;
    }
    bool sameMembers = true;
    std::size_t count = 0;
    for (Collider* collider : m_Colliders) {
        if (!collider->enabled) {
            collider->m_Role = Collider::Role::Off;
            continue;
        }
        const bool trigger = collider->TriggerShape();
        if (anySolid && trigger) {
            collider->m_Role = Collider::Role::Follower;
            continue;
        }
        collider->m_Role = Collider::Role::InBody;
        // Holds dimensions and centre by value, so an edit to a collider's fields shows up as a
        // difference from the recorded member.
        const Member member{collider, collider->ShapeDimensions(), collider->center, trigger};
        if (count >= m_Members.size() || !(m_Members[count] == member)) sameMembers = false;
        ++count;
    }
    // The loop can't see members missing from the end: if A and B were built in and B is now
    // disabled, A still matches, but the count is 1 against 2.
    if (count != m_Members.size()) sameMembers = false;

    const glm::vec3 scale = transform.LossyScale();
    const int layer = PhysicsWorld::ClampLayer(Object().layer);
    // Covers entering, leaving and staying with a different make-up. The layer, scale and mass are
    // included because Enter fixes them in the filter group, the shapes and the inertia.
    const bool rebuild = wanted != m_InWorld ||
                         (wanted && (!sameMembers || scale != m_AppliedScale || layer != m_Proxy.layer ||
                                     isKinematic != m_AppliedKinematic || mass != m_AppliedMass ||
                                     m_AppliedGeneration != m_World->FilterGeneration()));
    if (rebuild) {
        LeaveWorld();
        if (wanted) Enter(scale, layer, count > 0 && !anySolid);
    }
    if (!m_InWorld) return;
    ApplySettings();

    const glm::vec3 position = transform.Position();
    const glm::quat rotation = transform.Rotation();
    // After a rebuild this returns, since Enter has just recorded the same pose.
    if (position == m_PosePosition && rotation == m_PoseRotation) return;
    const btTransform pose = ToBullet(position + rotation * m_CenterOfMass, rotation);
    m_Rigid->setWorldTransform(pose);
    // A kinematic body keeps its previous pose for Bullet to derive its velocity from.
    if (!m_AppliedKinematic) m_Rigid->setInterpolationWorldTransform(pose);
    m_Rigid->activate(true);
    // Refreshes the body's bounds in the broadphase, so that queries made before the next step
    // find it at its new place.
    m_World->Bullet().updateSingleAabb(m_Rigid.get());
    m_World->NoteWorldChange();
    m_PosePosition = position;
    m_PoseRotation = rotation;
}

// Expects the body to be out of the world and the roles to be set by Sync. Shape, mass, flags and
// pose are all in place before addRigidBody, which reads them to file the body.
void RigidBody::Enter(const glm::vec3& scale, int layer, bool trigger) {
    m_Members.clear();
    m_Proxy.colliders.clear();
    for (Collider* collider : m_Colliders) {
        if (collider->m_Role != Collider::Role::InBody) continue;
        collider->EnsureShape(scale);
        m_Members.push_back({collider, collider->ShapeDimensions(), collider->center, collider->TriggerShape()});
        m_Proxy.colliders.push_back(collider);
    }

    btCollisionShape* shape = nullptr;
    m_Compound.reset();
    if (m_Members.empty()) {
        shape = &m_World->Placeholder();
        m_CenterOfMass = glm::vec3(0.0f);
    } else if (m_Members.size() == 1) {
        // A single shape needs no compound: the body's origin is simply put at the collider's
        // centre.
        shape = m_Members.front().collider->Shape();
        m_CenterOfMass = m_Members.front().center * scale;
    } else {
        float total = 0.0f;
        glm::vec3 weighted(0.0f);
        glm::vec3 plain(0.0f);
        for (const Member& member : m_Members) {
            // Volumes 1 and 3 centred at x = 0 and x = 4 give a centre of mass at x = 3; the
            // children then sit at -3 and +1 from the body's origin.
            const float volume = member.collider->ShapeVolume(scale);
            total += volume;
            weighted += volume * (member.center * scale);
            plain += member.center * scale;
        }
        // Without any volume to weigh by, the plain average avoids a division by zero.
        m_CenterOfMass = total > 0.0f ? weighted / total : plain / static_cast<float>(m_Members.size());
        m_Compound = std::make_unique<btCompoundShape>(true, static_cast<int>(m_Members.size()));
        for (const Member& member : m_Members) {
            btTransform local = btTransform::getIdentity();
            local.setOrigin(ToBullet(member.center * scale - m_CenterOfMass));
            m_Compound->addChildShape(local, member.collider->Shape());
        }
        shape = m_Compound.get();
    }
    m_Rigid->setCollisionShape(shape);

    using Motion = PhysicsProxy::Motion;
    m_Proxy.motion = isKinematic ? Motion::Kinematic : Motion::Dynamic;
    m_Proxy.trigger = trigger;
    m_Proxy.collides = !m_Members.empty();
    m_Proxy.layer = layer;
    m_Proxy.body = this;

    int flags = isKinematic ? btCollisionObject::CF_KINEMATIC_OBJECT : 0;
    // Bullet still finds the contacts of such a body but does not push anything apart.
    if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    m_Rigid->setCollisionFlags(flags);
    if (isKinematic) {
        // Zero mass means zero inverse mass, so neither forces nor contacts move the body.
        m_Rigid->setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
    } else {
        const float bodyMass = std::max(mass, kMinimumMass);
        btVector3 inertia(0.0f, 0.0f, 0.0f);
        shape->calculateLocalInertia(bodyMass, inertia);
        m_Rigid->setMassProps(bodyMass, inertia);
    }
    m_Rigid->updateInertiaTensor();
    // Bullet stores gravity as a force worked out from the mass, so it has to be set again after
    // setMassProps.
    m_AppliedGravityOn = !useGravity;  // forces ApplySettings to set gravity
    m_AppliedDrag = -1.0f;
    ApplySettings();
    // Kinematic bodies and flying triggers must never fall asleep.
    m_Rigid->forceActivationState(isKinematic || trigger ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    m_Rigid->setDeactivationTime(0.0f);
    m_Rigid->setSleepingThresholds(PhysicsWorld::kSleepLinearSpeed, PhysicsWorld::kSleepAngularSpeed);

    const Transform& transform = GetTransform();
    m_PosePosition = transform.Position();
    m_PoseRotation = transform.Rotation();
    const btTransform pose = ToBullet(m_PosePosition + m_PoseRotation * m_CenterOfMass, m_PoseRotation);
    m_Rigid->setWorldTransform(pose);
    // Bullet derives a kinematic body's velocity from the gap between these two poses; a stale one
    // would look like a sudden dash from where the body last was.
    m_Rigid->setInterpolationWorldTransform(pose);
    m_Rigid->setInterpolationLinearVelocity(m_Rigid->getLinearVelocity());
    m_Rigid->setInterpolationAngularVelocity(m_Rigid->getAngularVelocity());
    // The group is a single bit, 8 for layer 3, and the mask has every bit set, so this body's
    // mask refuses no group.
    m_World->Bullet().addRigidBody(m_Rigid.get(), PhysicsWorld::LayerGroup(layer), -1);
    m_World->NoteWorldChange();
    ++m_Stints;
    m_InWorld = true;
    // Makes the first WriteBack write the pose even if the body has fallen asleep by then.
    m_WasAwake = true;

    m_AppliedScale = scale;
    m_AppliedKinematic = isKinematic;
    m_AppliedMass = mass;
    m_AppliedGeneration = m_World->FilterGeneration();
}

void RigidBody::ApplySettings() {
    if (drag != m_AppliedDrag || angularDrag != m_AppliedAngularDrag) {
        // Drag 1 becomes a damping of about 0.632, which leaves about 0.368 of the velocity after
        // one second.
        m_Rigid->setDamping(BulletDamping(drag), BulletDamping(angularDrag));
        m_AppliedDrag = drag;
        m_AppliedAngularDrag = angularDrag;
    }
    const glm::bvec3 freeze(freezeRotationX, freezeRotationY, freezeRotationZ);
    if (freeze != m_AppliedFreeze) {
        m_Rigid->setAngularFactor(btVector3(freeze.x ? 0.0f : 1.0f, freeze.y ? 0.0f : 1.0f, freeze.z ? 0.0f : 1.0f));
        m_AppliedFreeze = freeze;
    }
    const glm::vec3 gravity = m_World->Gravity();
    if (useGravity != m_AppliedGravityOn || (useGravity && gravity != m_AppliedGravity)) {
        int flags = m_Rigid->getFlags();
        // Without the flag, addRigidBody would give the body the world's gravity; Enter therefore
        // applies settings before adding it.
        flags = useGravity ? (flags & ~BT_DISABLE_WORLD_GRAVITY) : (flags | BT_DISABLE_WORLD_GRAVITY);
        m_Rigid->setFlags(flags);
        m_Rigid->setGravity(useGravity ? ToBullet(gravity) : btVector3(0.0f, 0.0f, 0.0f));
        m_AppliedGravityOn = useGravity;
        m_AppliedGravity = gravity;
    }
}

void RigidBody::LeaveWorld() {
    if (!m_InWorld) return;
    // Constraints must not outlive their bodies' place in the world.
    m_World->RemoveJointsOf(*this);
    // The Bullet body keeps its velocities while out, so a rebuild carries on at the same speed.
    m_World->Bullet().removeRigidBody(m_Rigid.get());
    m_World->NoteWorldChange();
    ++m_Stints;
    m_InWorld = false;
}

void RigidBody::ApplyPendingForce(float stepSeconds) {
    const glm::vec3 force = m_PendingForce;
    // Cleared before the early returns, so forces gathered while the body is kinematic or out of
    // the world don't pile up and burst out later.
    m_PendingForce = glm::vec3(0.0f);
    // Only contacts read the velocity before the step, and a body out of the world has none.
    if (!m_InWorld) return;
    m_VelocityBeforeStep = Velocity();
    if (m_AppliedKinematic) return;
    if (maxSpeed <= 0.0f) {
        // Returning before activate lets a resting body stay asleep.
        if (force == glm::vec3(0.0f)) return;
        m_Rigid->applyCentralForce(ToBullet(force));
        m_Rigid->activate(true);
        return;
    }
    // The force's change of velocity over the step, as the integrator would make it, then cut.
    glm::vec3 velocity = m_VelocityBeforeStep + force * (m_Rigid->getInvMass() * stepSeconds);
    const float speed = glm::length(velocity);
    if (speed > maxSpeed) velocity *= maxSpeed / speed;
    if (velocity == m_VelocityBeforeStep) return;
    // The force is already in this velocity, so it must not be applied to Bullet as well.
    m_Rigid->setLinearVelocity(ToBullet(velocity));
    m_Rigid->activate(true);
}

void RigidBody::WriteBack() {
    if (!m_InWorld || m_AppliedKinematic) return;
    // The step in which a body falls asleep still moved it; write that one too.
    const bool awake = m_Rigid->isActive();
    if (!awake && !m_WasAwake) return;
    m_WasAwake = awake;
    const btTransform& pose = m_Rigid->getWorldTransform();
    const glm::quat rotation = ToGlm(pose.getRotation());
    Transform& transform = GetTransform();
    // Undoes the offset added in Sync: a body at height 1.5 with its centre of mass 0.5 above the
    // object's origin puts an upright object at height 1.
    transform.SetPosition(ToGlm(pose.getOrigin()) - rotation * m_CenterOfMass);
    transform.SetRotation(rotation);
    // Read back from the transform because a parent may round the values, and Sync compares them
    // exactly.
    m_PosePosition = transform.Position();
    m_PoseRotation = transform.Rotation();
}

}  // namespace arena
