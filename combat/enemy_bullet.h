#pragma once

#include <cstdint>

#include "platform/core/ref.h"
#include "platform/net/net_component.h"

namespace arena {

class RigidBody;

// An enemy's bullet: spawned and owned by the server, which decides everything on contact.
// It hurts a living character, breaks a box chip or a crystal, or just stops, and then
// despawns back into the networked pool on every peer.
class EnemyBullet : public NetComponent {
public:
    static constexpr const char* kNetworkTypeName = "EnemyBullet";
    static constexpr std::int32_t kDamage = 2;
    // Beyond the walls by 2 units, as for the player's projectiles.
    static constexpr float kArenaLimit = 6.5f + 0.5f + 2.0f;

    Ref<RigidBody> m_Rigidbody;

    void OnNetSpawn() override;
    void OnFixedStep() override;
    void OnTriggerContact(Collider& other) override;

    // Server: stand still and go back to the pool.
    void DestroyBullet();
};

}  // namespace arena
