#pragma once

#include "platform/core/ref.h"
#include "platform/net/net_component.h"

namespace arena {

class RigidBody;

// Lets only the owner's copy of a replicated object simulate its rigid body: every other
// copy's body turns kinematic at spawn, so it follows the transform synchronisation instead
// of falling and bouncing on its own.
class NetworkRigidBody : public NetComponent {
public:
    void OnNetSpawn() override;
    void OnNetDespawn() override;

private:
    Ref<RigidBody> m_Body;
    bool m_WasKinematic = false;
    bool m_Overridden = false;
};

}  // namespace arena
