/*
 * Carries an enemy's shot on the server from spawn to despawn. The fixed step watches for it
 * leaving the arena, a contact acts by the tag of what was touched, and both end in DestroyBullet.
 * InFlight guards both, so they do nothing on a pure client or while the bullet is not spawned.
 */
#include "combat/enemy_bullet.h"

#include <cmath>

#include "combat/explosive.h"
#include "platform/core/engine.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "rules/damageable.h"
#include "rules/game_names.h"
#include "rules/match_rules.h"
#include "world/crystal.h"

namespace arena {

void EnemyBullet::OnCreate() { m_Replicated = MakeRef(Object().GetComponent<ReplicatedObject>()); }

void EnemyBullet::OnNetSpawn() {
    if (!IsServer()) return;
    m_Rigidbody = MakeRef(Object().GetComponent<RigidBody>());
}

bool EnemyBullet::InFlight() const {
    const ReplicatedObject* replicated = m_Replicated.Get();
    return IsServer() && replicated != nullptr && replicated->IsSpawned();
}

void EnemyBullet::OnFixedStep() {
    if (!InFlight()) return;
    const glm::vec3 position = GetTransform().Position();
    constexpr float kLimit = arena_geometry::kProjectileLimit;
    if (std::abs(position.x) > kLimit || std::abs(position.z) > kLimit) {
        DestroyBullet();
    }
}

void EnemyBullet::OnTriggerContact(Collider& other) {
    // Only the owner acts, and the server owns every enemy bullet.
    if (!InFlight()) return;
    SceneObject& touched = other.Object();
    Engine& engine = GetEngine();
    // Returning here skips DestroyBullet, so the bullet flies on through chips and enemies.
    if (touched.CompareTag(tags::kChips) || touched.CompareTag(tags::kEnemy)) return;
    if (touched.CompareTag(tags::kPlayer)) {
        Damageable* player = touched.GetComponent<Damageable>();
        // A character already down does not stop the bullet either.
        if (player == nullptr || player->IsDown()) return;
        player->TakeDamage(DamageHit{.amount = kDamage});
    } else if (touched.CompareTag(tags::kBox1)) {
        engine.Destroy(touched);
    } else if (touched.CompareTag(tags::kCrystal)) {
        // The shatter is shown before the rules hear of it.
        if (const Crystal* crystal = touched.GetComponent<Crystal>()) {
            // Read once up front, so neither call below needs the crystal again.
            const std::int32_t type = crystal->type;
            if (Explosive* effects = Explosive::Instance(engine)) {
                effects->SendCrystalExplosioinClientRpc(GetTransform().Position(), type);
            }
            if (MatchRules* rules = MatchRules::Current(engine)) rules->CrystalShattered(type);
        }
        engine.Destroy(touched);
    }
    // Anything with none of the tags above comes straight here and just stops the bullet.
    DestroyBullet();
}

void EnemyBullet::DestroyBullet() {
    if (RigidBody* body = m_Rigidbody.Get()) body->SetVelocity(glm::vec3(0.0f));
    // The spawn check makes a repeated call harmless: there is nothing left to despawn.
    if (ReplicatedObject* replicated = m_Replicated.Get(); replicated != nullptr && replicated->IsSpawned()) {
        replicated->Despawn(true);
    }
}

}  // namespace arena
