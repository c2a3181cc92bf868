#include "combat/player_bullet.h"

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "combat/combat_calls.h"
#include "combat/explosive.h"
#include "combat/hit_audio.h"
#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/remote_call_table.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "pools/game_object_pool.h"
#include "rules/damageable.h"
#include "rules/game_names.h"
#include "rules/match_rules.h"
#include "rules/shooter.h"
#include "world/crystal.h"

namespace arena {

using namespace combat_calls;

namespace {
const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

std::uint64_t NetworkIdOf(const SceneObject& object) {
    const ReplicatedObject* replicated = object.GetComponent<ReplicatedObject>();
    return replicated != nullptr ? replicated->NetworkObjectId() : kNoNetworkObject;
}

SceneObject* FindSpawnedObject(const NetworkRuntime* runtime, std::uint64_t id) {
    ReplicatedObject* replicated = runtime != nullptr ? runtime->FindSpawned(id) : nullptr;
    return replicated != nullptr ? &replicated->Object() : nullptr;
}
}  // namespace

void PlayerBullet::RegisterRemoteCalls(Engine& engine) {
    RemoteCallTable& calls = engine.PerEngine<RemoteCallTable>();
    if (calls.Contains(kCrystalExplosioinServerRpc)) return;
    calls.RegisterServerRpc<PlayerBullet, glm::vec3>(
        kDestroyBulletServerRpc, true,
        [](PlayerBullet& self, const glm::vec3& explosionPos) { self.DestroyBulletServerRpc(explosionPos); });
    calls.RegisterServerRpc<PlayerBullet, glm::vec3>(
        kMissileExplosioinServerRpc, true,
        [](PlayerBullet& self, const glm::vec3& explosionPos) { self.MissileExplosioinServerRpc(explosionPos); });
    calls.RegisterServerRpc<PlayerBullet, std::uint64_t, std::int32_t, glm::vec3, glm::vec3, glm::vec3, std::uint64_t>(
        kHitEnemyServerRpc, true,
        [](PlayerBullet& self, std::uint64_t objToPickupID, std::int32_t damage, const glm::vec3& explosionPos,
           const glm::vec3& playerPosition, const glm::vec3& moveForward, std::uint64_t playerId) {
            self.HitEnemyServerRpc(objToPickupID, damage, explosionPos, playerPosition, moveForward, playerId);
        });
    calls.RegisterServerRpc<PlayerBullet, std::uint64_t, glm::vec3>(
        kBox1ExplosioinServerRpc, true, [](PlayerBullet& self, std::uint64_t objToPickupID, const glm::vec3& explosionPos) {
            self.Box1ExplosioinServerRpc(objToPickupID, explosionPos);
        });
    calls.RegisterServerRpc<PlayerBullet, std::uint64_t, std::int32_t>(
        kCrystalExplosioinServerRpc, true, [](PlayerBullet& self, std::uint64_t objToPickupID, std::int32_t type) {
            self.CrystalExplosioinServerRpc(objToPickupID, type);
        });
}

void PlayerBullet::OnCreate() {
    RegisterRemoteCalls(GetEngine());
    m_Replicated = MakeRef(Object().GetComponent<ReplicatedObject>());
}

void PlayerBullet::SetShooter(SceneObject& character) { m_Player = character.SelfRef(); }

void PlayerBullet::OnNetSpawn() {
    if (!IsOwner()) return;
    if (m_BulletType == BulletType::missile) {
        if (SoundSource* audio = rocketAudio.Get()) audio->Play();
    }
    const NetworkRuntime* runtime = Runtime();
    const NetworkClient* local = runtime != nullptr ? runtime->LocalClient() : nullptr;
    ReplicatedObject* character = local != nullptr ? local->playerObject.Get() : nullptr;
    m_Player = character != nullptr ? character->Object().SelfRef() : Ref<SceneObject>();
    if (character != nullptr) {
        if (Shooter* shooter = character->Object().GetComponent<Shooter>()) shooter->ProjectileSpawned(Object());
    }
    m_Rigidbody = MakeRef(Object().GetComponent<RigidBody>());
    if (RigidBody* body = m_Rigidbody.Get()) body->SetVelocity(GetTransform().Forward() * moveSpeed);
}

// A projectile beyond the walls has touched nothing and never will: the server takes it back,
// or its character could never fire again.
void PlayerBullet::OnFixedStep() {
    const ReplicatedObject* replicated = m_Replicated.Get();
    if (!IsServer() || replicated == nullptr || !replicated->IsSpawned()) return;
    const glm::vec3 position = GetTransform().Position();
    constexpr float kLimit = arena_geometry::kProjectileLimit;
    if (std::abs(position.x) > kLimit || std::abs(position.z) > kLimit) {
        DespawnBullet();
    }
}

void PlayerBullet::OnTriggerContact(Collider& other) {
    if (!IsOwner()) return;
    if (m_BulletType == BulletType::missile) {
        MissileContact(other.Object());
    } else if (m_BulletType == BulletType::general) {
        BulletContact(other.Object());
    }
}

void PlayerBullet::MissileContact(SceneObject& touched) {
    if (SoundSource* audio = rocketAudio.Get()) audio->Stop();
    HitAudio(kExplosionSound);
    if (touched.CompareTag(tags::kPlayer) || touched.CompareTag(tags::kUntagged) || touched.CompareTag(tags::kChips)) {
        return;
    }
    SendServerRpc(kMissileExplosioinServerRpc, GetTransform().Position());
    DestroyBulletOnClient();
}

void PlayerBullet::BulletContact(SceneObject& touched) {
    const glm::vec3 position = GetTransform().Position();
    if (touched.CompareTag(tags::kChips) || touched.CompareTag(tags::kUntagged)) return;
    if (touched.CompareTag(tags::kWall)) {
        HitAudio(kHitWallSound);
    } else if (touched.CompareTag(tags::kBox1)) {
        HitAudio(kHitWoodSound);
        SendServerRpc(kBox1ExplosioinServerRpc, NetworkIdOf(touched), position);
    } else if (touched.CompareTag(tags::kBox2)) {
        HitAudio(kHitSteelSound);
    } else if (touched.CompareTag(tags::kCrystal)) {
        const Crystal* crystal = touched.GetComponent<Crystal>();
        const std::int32_t type = crystal != nullptr ? crystal->type : 0;
        SendServerRpc(kCrystalExplosioinServerRpc, NetworkIdOf(touched), type);
    } else if (touched.CompareTag(tags::kEnemy)) {
        HitAudio(kHitEnemySound);
        const Damageable* enemy = touched.GetComponent<Damageable>();
        if (enemy == nullptr || enemy->IsDown()) return;
        // Should the firing character be gone, the hit still lands, crediting nobody.
        const SceneObject* player = m_Player.Get();
        const glm::vec3 playerPosition = player != nullptr ? player->transform.Position() : position;
        const std::uint64_t playerId = player != nullptr ? NetworkIdOf(*player) : kNoNetworkObject;
        SendServerRpc(kHitEnemyServerRpc, NetworkIdOf(touched), m_Damage, position, playerPosition,
                      GetTransform().Forward() * moveSpeed * 0.5f, playerId);
    }
    DestroyBulletOnClient();
}

void PlayerBullet::DestroyBulletOnClient() {
    if (RigidBody* body = m_Rigidbody.Get()) body->SetVelocity(glm::vec3(0.0f));
    const Transform& transform = GetTransform();
    SendServerRpc(kDestroyBulletServerRpc, transform.Position() - 0.1f * transform.Forward());
}

void PlayerBullet::DespawnBullet() {
    ReplicatedObject* replicated = m_Replicated.Get();
    if (replicated != nullptr && replicated->IsSpawned()) replicated->Despawn(true);
}

void PlayerBullet::HitAudio(std::int32_t type) {
    GameObjectPool* pool = GameObjectPool::Instance(GetEngine());
    if (pool == nullptr || _hitAudioPrefab == nullptr) return;
    SceneObject& sound = pool->Get(*_hitAudioPrefab, GetTransform().Position(), kIdentity);
    if (auto* player = sound.GetComponent<arena::HitAudio>()) player->PlayAudio(type);
}

void PlayerBullet::DestroyBulletServerRpc(const glm::vec3& explosionPos) {
    if (Explosive* effects = Explosive::Instance(GetEngine())) effects->SendBox1ExplosioinClientRpc(explosionPos);
    DespawnBullet();
}

void PlayerBullet::MissileExplosioinServerRpc(const glm::vec3& explosionPos) {
    Engine& engine = GetEngine();
    PhysicsWorld* physics = engine.GetSystem<PhysicsWorld>();
    std::vector<Ref<Collider>> touched;
    if (physics != nullptr) {
        for (Collider* collider : physics->SphereOverlap(explosionPos, _missileExplosionRadius)) {
            touched.push_back(MakeRef(collider));
        }
    }
    std::vector<glm::vec3> destoryPos(4, glm::vec3(0.0f));
    std::size_t recorded = 0;
    for (const Ref<Collider>& entry : touched) {
        Collider* collider = entry.Get();
        if (collider == nullptr) continue;
        SceneObject& object = collider->Object();
        RigidBody* body = object.GetComponent<RigidBody>();
        if (body == nullptr) continue;
        if (object.CompareTag(tags::kBox1)) {
            const glm::vec3 at = object.transform.Position();
            if (glm::length(at - explosionPos) < _missileDestroyRadius) {
                if (recorded < destoryPos.size()) destoryPos[recorded++] = at;
                engine.Destroy(object, 1.0f);
            }
        } else if (object.CompareTag(tags::kEnemy)) {
            // A living enemy dies whatever its health; a dead one is passed over.
            if (Damageable* enemy = object.GetComponent<Damageable>()) enemy->TakeBlast(kBlastPlayerDamage);
        } else if (object.CompareTag(tags::kPlayer)) {
            if (Damageable* player = object.GetComponent<Damageable>()) {
                engine.GetLog().Info("炸弹伤害玩家");
                player->TakeBlast(kBlastPlayerDamage);
            }
        }
        body->ApplyBlastForce(_missileExplosionForce, explosionPos, _missileExplosionForce, kBlastUpward);
    }
    if (Explosive* effects = Explosive::Instance(engine)) {
        effects->SendMissileExplosioinClientRpc(std::optional<std::vector<glm::vec3>>(std::move(destoryPos)), explosionPos);
    }
}

void PlayerBullet::HitEnemyServerRpc(std::uint64_t objToPickupID, std::int32_t damage, const glm::vec3& /*explosionPos*/,
                                     const glm::vec3& playerPosition, const glm::vec3& moveForward, std::uint64_t playerId) {
    SceneObject* target = FindSpawnedObject(Runtime(), objToPickupID);
    if (target == nullptr || !target->CompareTag(tags::kEnemy)) return;
    Damageable* enemy = target->GetComponent<Damageable>();
    if (enemy == nullptr) return;
    enemy->TakeDamage(DamageHit{damage, playerPosition, moveForward, playerId});
}

void PlayerBullet::Box1ExplosioinServerRpc(std::uint64_t objToPickupID, const glm::vec3& /*explosionPos*/) {
    if (SceneObject* target = FindSpawnedObject(Runtime(), objToPickupID)) GetEngine().Destroy(*target);
}

void PlayerBullet::CrystalExplosioinServerRpc(std::uint64_t objToPickupID, std::int32_t type) {
    Engine& engine = GetEngine();
    SceneObject* crystal = FindSpawnedObject(Runtime(), objToPickupID);
    if (crystal == nullptr) return;
    if (MatchRules* rules = MatchRules::Current(engine)) rules->CrystalShattered(type);
    if (Explosive* effects = Explosive::Instance(engine)) {
        effects->SendCrystalExplosioinClientRpc(GetTransform().Position(), type);
    }
    engine.Destroy(*crystal);
}

}  // namespace arena
