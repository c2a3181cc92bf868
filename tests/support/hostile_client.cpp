/*
 * Finds the objects this client owns in its own runtime and makes calls on them with arguments the
 * test picks. Fire and HoldProjectile look their object up anew each time and do nothing when it
 * isn't there, so a test should wait for the spawn first.
 */
#include "tests/support/hostile_client.h"

#include "combat/player_bullet.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/rigid_body.h"
#include "player/player_calls.h"
#include "player/player_move.h"

namespace arena::test_support {

PlayerMove* HostileClient::Character() const {
    const NetworkClient* local = m_Peer.runtime->LocalClient();
    ReplicatedObject* character = local != nullptr ? local->playerObject.Get() : nullptr;
    return character != nullptr ? character->Object().GetComponent<PlayerMove>() : nullptr;
}

PlayerBullet* HostileClient::Projectile() const {
    // With several owned projectiles, the first in the runtime's order is returned.
    for (const auto& [id, object] : m_Peer.runtime->SpawnedObjects()) {
        if (!object->IsOwner()) continue;
        if (auto* projectile = object->Object().GetComponent<PlayerBullet>()) return projectile;
    }
    return nullptr;
}

void HostileClient::Fire(const glm::vec3& pos, const glm::vec3& rota, std::int32_t type) const {
    if (PlayerMove* own = Character()) Send(*own, player_calls::kFireServerRpc, pos, rota, type);
}

void HostileClient::HoldProjectile() const {
    PlayerBullet* projectile = Projectile();
    RigidBody* body = projectile != nullptr ? projectile->Object().GetComponent<RigidBody>() : nullptr;
    // This changes the body on the owner's side; nothing is sent from here.
    if (body != nullptr) body->SetVelocity(glm::vec3(0.0f));
}

}  // namespace arena::test_support
