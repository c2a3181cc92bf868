/*
 * Keeps a Bullet fixed constraint in line with the state of two bodies. The world calls Sync after
 * it has synced bodies and colliders; Sync returns early if nothing relevant changed, and
 * otherwise drops, keeps or builds the constraint. RemoveConstraint undoes what building did,
 * including the collision exclusion, and also serves the world when it unregisters the joint or
 * lets go of a body.
 */
#include "platform/physics/fixed_joint.h"

#include <algorithm>

#include <btBulletDynamicsCommon.h>

#include "platform/core/engine.h"
#include "platform/physics/bullet_convert.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace arena {

// Defined here because the unique_ptr member needs the complete constraint type, which the header
// only declares.
FixedJoint::FixedJoint() = default;

FixedJoint::~FixedJoint() {
    // Unregister clears m_World, so a joint already released by OnDestroyed or by the world's
    // destructor is not unregistered twice.
    if (m_World != nullptr) m_World->Unregister(*this);
}

void FixedJoint::OnCreate() {
    // Without a world yet, nothing happens here; the world's constructor picks up joints that
    // already exist.
    if (auto* world = GetEngine().GetSystem<PhysicsWorld>()) world->Register(*this);
}

void FixedJoint::OnDestroyed() {
    if (m_World != nullptr) m_World->Unregister(*this);
}

bool FixedJoint::Uses(const RigidBody& body) const {
    return m_Constraint && (m_OwnBody == &body || m_ConstraintOther == &body);
}

void FixedJoint::RemoveConstraint() {
    if (!m_Constraint) return;
    // Bullet holds a plain pointer to the constraint, so it must be taken out before the reset
    // frees it.
    m_World->Bullet().removeConstraint(m_Constraint.get());
    m_World->NoteWorldChange();
    m_Constraint.reset();
    if (m_CollisionOff) {
        std::vector<const RigidBody*>& own = m_OwnBody->m_NoCollision;
        std::vector<const RigidBody*>& other = m_ConstraintOther->m_NoCollision;
        // Erases a single entry, so a second joint excluding the same pair keeps its own. This
        // must precede addOverlappingPair, which asks the pair filter and would be refused while
        // the exclusion stands.
        own.erase(std::find(own.begin(), own.end(), m_ConstraintOther));
        other.erase(std::find(other.begin(), other.end(), m_OwnBody));
        // The pair left Bullet's pair cache with the joint; while the two still overlap it
        // comes back now, as the broadphase finds pairs only when something moves.
        btBroadphaseProxy* a = m_OwnBody->m_Rigid->getBroadphaseHandle();
        btBroadphaseProxy* b = m_ConstraintOther->m_Rigid->getBroadphaseHandle();
        if (a != nullptr && b != nullptr && TestAabbAgainstAabb2(a->m_aabbMin, a->m_aabbMax, b->m_aabbMin, b->m_aabbMax)) {
            m_World->Bullet().getPairCache()->addOverlappingPair(a, b);
        }
    }
    m_ConstraintOther = nullptr;
}

bool FixedJoint::Unchanged() const {
    // With no body destroyed since, the target seen then is still alive to be read.
    if (m_LookedAtRegistrations != m_World->m_BodyRegistrations || !connectedBody.MadeFor(m_LookedAtTarget)) return false;
    if (m_OwnBody != nullptr && m_OwnBody->m_Stints != m_LookedAtOwnStints) return false;
    return m_LookedAtTarget == nullptr || m_LookedAtTarget->m_Stints == m_LookedAtTargetStints;
}

void FixedJoint::Sync() {
    if (Unchanged()) return;
    if (m_OwnBody == nullptr) {
        RigidBody* own = Object().GetComponent<RigidBody>();
        if (own != nullptr && own->m_World == m_World) m_OwnBody = own;
    }
    // Recorded before the decision, so that a joint with nothing to hold also returns early next
    // time.
    m_LookedAtRegistrations = m_World->m_BodyRegistrations;
    m_LookedAtTarget = connectedBody.Get();
    m_LookedAtOwnStints = m_OwnBody != nullptr ? m_OwnBody->m_Stints : 0;
    m_LookedAtTargetStints = m_LookedAtTarget != nullptr ? m_LookedAtTarget->m_Stints : 0;
    RigidBody* other = connectedBody.Get();
    if (other != nullptr && other->m_World != m_World) other = nullptr;
    // Two kinematic bodies are left alone, as the solver can move neither.
    const bool wanted = m_OwnBody != nullptr && other != nullptr && other != m_OwnBody && m_OwnBody->m_InWorld &&
                        other->m_InWorld && (!m_OwnBody->m_AppliedKinematic || !other->m_AppliedKinematic);
    if (m_Constraint && (!wanted || other != m_ConstraintOther)) RemoveConstraint();
    if (!wanted || m_Constraint) return;

    btRigidBody& a = *m_OwnBody->m_Rigid;
    btRigidBody& b = *other->m_Rigid;
    // The pose is kept when the constraint is rebuilt against the same body, so the joint pulls
    // back to the first pose rather than adopting the current one.
    if (m_FramesFor != other->Serial()) {
        // The pose of a in b's space: with no rotation, a at x = 3 and b at x = 1 give an offset
        // of 2.
        const btTransform relative = b.getWorldTransform().inverse() * a.getWorldTransform();
        m_FramePosition = ToGlm(relative.getOrigin());
        m_FrameRotation = ToGlm(relative.getRotation());
        m_FramesFor = other->Serial();
    }
    m_Constraint = std::make_unique<btFixedConstraint>(a, b, btTransform::getIdentity(),
                                                       ToBullet(m_FramePosition, m_FrameRotation));
    m_World->Bullet().addConstraint(m_Constraint.get(), !enableCollision);
    m_World->NoteWorldChange();
    m_ConstraintOther = other;
    // enableCollision may change later, so removal goes by what was applied here.
    m_CollisionOff = !enableCollision;
    if (m_CollisionOff) {
        m_OwnBody->m_NoCollision.push_back(other);
        other->m_NoCollision.push_back(m_OwnBody);
        // Out of the pair cache, so that Bullet does not visit the pair every step to skip it.
        m_World->Bullet().getPairCache()->removeOverlappingPair(a.getBroadphaseHandle(), b.getBroadphaseHandle(),
                                                                m_World->Bullet().getDispatcher());
    }
    // Sleeping bodies would not respond to the new constraint until something else woke them.
    a.activate(true);
    b.activate(true);
}

}  // namespace arena
