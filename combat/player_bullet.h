#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

#include "combat/bullet_type.h"
#include "platform/core/ref.h"
#include "platform/core/scene_object.h"
#include "platform/net/net_component.h"

namespace arena {

class Engine;
class ReplicatedObject;
class RigidBody;
class SoundSource;
class Template;

// A player's bullet or missile. The server takes it from the networked pool and spawns it
// owned by the firing player's client; from then on the owner's peer flies it, plays its
// impact sounds and reports each hit by server calls, and the server applies the damage,
// breaks what was hit, has the effects shown and despawns it back into the pool.
class PlayerBullet : public NetComponent {
public:
    static constexpr const char* kNetworkTypeName = "PlayerBullet";

    // Impact sound types of HitAudio.
    static constexpr std::int32_t kHitEnemySound = 1;
    static constexpr std::int32_t kHitWallSound = 2;
    static constexpr std::int32_t kHitSteelSound = 4;
    static constexpr std::int32_t kHitWoodSound = 5;
    static constexpr std::int32_t kExplosionSound = 6;

    static constexpr std::int32_t kBlastPlayerDamage = 4;
    static constexpr float kBlastUpward = 1.0f;

    // Enters the five server calls into the engine's call table; safe to call again.
    static void RegisterRemoteCalls(Engine& engine);

    std::int32_t m_Damage = 2;
    // The firing character's scene object.
    Ref<SceneObject> m_Player;
    BulletType m_BulletType = BulletType::general;
    const Template* _hitAudioPrefab = nullptr;
    Ref<SoundSource> rocketAudio;
    float _missileExplosionRadius = 4.0f;
    float _missileDestroyRadius = 2.0f;
    float _missileExplosionForce = 4000.0f;
    Ref<RigidBody> m_Rigidbody;
    float moveSpeed = 10.0f;

    void OnCreate() override;
    void OnNetSpawn() override;
    void OnFixedStep() override;
    void OnTriggerContact(Collider& other) override;

    // Server, before the spawn: the character that fired it.
    void SetShooter(SceneObject& character);

    // Owner's peer: stand still and ask the server to remove the projectile.
    void DestroyBulletOnClient();
    // Server: despawn, which gives the projectile back to the networked pool on every peer.
    void DespawnBullet();
    // Owner's peer: an impact-sound object from the local pool plays the type's clip here.
    void HitAudio(std::int32_t type);

    // What the server runs when the calls reach it.
    void DestroyBulletServerRpc(const glm::vec3& explosionPos);
    void MissileExplosioinServerRpc(const glm::vec3& explosionPos);
    void HitEnemyServerRpc(std::uint64_t objToPickupID, std::int32_t damage, const glm::vec3& explosionPos,
                           const glm::vec3& playerPosition, const glm::vec3& moveForward, std::uint64_t playerId);
    void Box1ExplosioinServerRpc(std::uint64_t objToPickupID, const glm::vec3& explosionPos);
    void CrystalExplosioinServerRpc(std::uint64_t objToPickupID, std::int32_t type);

private:
    void MissileContact(SceneObject& touched);
    void BulletContact(SceneObject& touched);

    Ref<ReplicatedObject> m_Replicated;
};

}  // namespace arena
