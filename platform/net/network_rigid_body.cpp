/*
 * Holds a non-owner's rigid body kinematic from spawn to despawn, then gives it back its earlier
 * setting.
 */
#include "platform/net/network_rigid_body.h"

#include "platform/core/scene_object.h"
#include "platform/physics/rigid_body.h"

namespace arena {

void NetworkRigidBody::OnNetSpawn() {
    m_Body = MakeRef(Object().GetComponent<RigidBody>());
    RigidBody* body = m_Body.Get();
    if (body == nullptr || IsOwner()) return;
    m_WasKinematic = body->isKinematic;
    m_Overridden = true;
    body->isKinematic = true;
}

void NetworkRigidBody::OnNetDespawn() {
    RigidBody* body = m_Body.Get();
    // On the owner's copy m_Overridden stays false, so its kinematic setting is never written.
    if (body != nullptr && m_Overridden) body->isKinematic = m_WasKinematic;
    m_Overridden = false;
}

}  // namespace arena
