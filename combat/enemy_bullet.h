#pragma once

#include <cstdint>

#include "platform/core/ref.h"
#include "platform/net/net_component.h"

namespace arena {

class ReplicatedObject;
class RigidBody;

// An enemy's bullet: spawned and owned by the server, which decides everything on contact.
// It hurts a living character, breaks a box chip or a crystal, or just stops, and then
// despawns back into the networked pool on every peer. It is taken back, too, once it is
// beyond the arena's walls by 2 units, as the player's projectiles are.
class EnemyBullet : public NetComponent {
public:
    static constexpr const char* kNetworkTypeName = "EnemyBullet";
    static constexpr std::int32_t kDamage = 2;

    Ref<RigidBody> m_Rigidbody;

    void OnCreate() override;
    void OnNetSpawn() override;
    void OnFixedStep() override;
    void OnTriggerContact(Collider& other) override;

    // Server: stand still and go back to the pool.
    void DestroyBullet();

private:
    // Server: spawned and flying.
    bool InFlight() const;

    Ref<ReplicatedObject> m_Replicated;
};

}  // namespace arena
