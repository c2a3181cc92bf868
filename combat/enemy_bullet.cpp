#include "combat/enemy_bullet.h"

#include <cmath>

#include "combat/explosive.h"
#include "match/game_manager.h"
#include "platform/core/engine.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "player/player_move.h"
#include "world/crystal.h"

namespace arena {

void EnemyBullet::OnNetSpawn() {
    if (!IsServer()) return;
    m_Rigidbody = MakeRef(Object().GetComponent<RigidBody>());
}

void EnemyBullet::OnFixedStep() {
    if (!IsServer() || !IsSpawned()) return;
    const glm::vec3 position = GetTransform().Position();
    if (std::abs(position.x) > kArenaLimit || std::abs(position.z) > kArenaLimit) DestroyBullet();
}

void EnemyBullet::OnTriggerContact(Collider& other) {
    // Only the owner acts, and the server owns every enemy bullet.
    if (!IsServer() || !IsSpawned()) return;
    SceneObject& touched = other.Object();
    Engine& engine = GetEngine();
    if (touched.CompareTag("Chips") || touched.CompareTag("Enemy")) return;
    if (touched.CompareTag("Player")) {
        PlayerMove* player = touched.GetComponent<PlayerMove>();
        if (player == nullptr || player->IsDeath) return;
        player->TakeDamage(kDamage);
    } else if (touched.CompareTag("Box1")) {
        engine.Destroy(touched);
    } else if (touched.CompareTag("Crystal")) {
        // The shatter is shown before the match is lost.
        if (const Crystal* crystal = touched.GetComponent<Crystal>()) {
            const std::int32_t type = crystal->type;
            if (Explosive* effects = Explosive::Instance(engine)) {
                effects->SendCrystalExplosioinClientRpc(GetTransform().Position(), type);
            }
            if (type == 1) {
                if (GameManager* match = GameManager::Singleton(engine)) match->GameOver();
            }
        }
        engine.Destroy(touched);
    }
    DestroyBullet();
}

void EnemyBullet::DestroyBullet() {
    if (RigidBody* body = m_Rigidbody.Get()) body->SetVelocity(glm::vec3(0.0f));
    if (ReplicatedObject* replicated = Replicated(); replicated != nullptr && replicated->IsSpawned()) {
        replicated->Despawn(true);
    }
}

}  // namespace arena
