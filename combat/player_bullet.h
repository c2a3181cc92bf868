#pragma once

#include <cstdint>
#include <string>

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
    // The owner flies the projectile straight from where the server spawned it, and reports
    // after the fact: what a report names must lie this near to that flight, as far as it can
    // have come by the report's arrival.
    static constexpr float kHitReach = 3.0f;
    // Frames and fixed steps between the spawn and the owner's first step of flight.
    static constexpr double kFlightSlackSeconds = 0.25;
    // What the report names may have moved on since the owner saw it, for at most this long.
    static constexpr double kReportLagSeconds = 0.5;
    // Crossing the arena takes about two seconds; a projectile still out after this is taken back.
    static constexpr float kLifetimeSeconds = 5.0f;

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
    // Owner's peer: its end is reported; what touches it now counts no more, and the
    // character's next shot need not wait for the server's answer.
    bool EndReported() const { return m_EndReported; }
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

    // The server's checks of its owner's reports, each against what the server knows of this
    // projectile and the object the report names. A refused report changes nothing and is
    // logged (rate limited); the calls' handlers run only what these accept.
    bool AcceptsDestroyPosition(const glm::vec3& explosionPos) const;
    bool AcceptsMissileExplosion(const glm::vec3& explosionPos) const;
    bool AcceptsHitEnemy(std::uint64_t objToPickupID, std::int32_t damage, const glm::vec3& playerPosition,
                         const glm::vec3& moveForward, std::uint64_t playerId) const;
    bool AcceptsBox1Explosion(std::uint64_t objToPickupID) const;
    bool AcceptsCrystalExplosion(std::uint64_t objToPickupID, std::int32_t type) const;
    // Server: a hit or blast was carried out for this flight; the next report is refused.
    bool HasHit() const { return m_HasHit; }
    // Server: how far the point lies from the straight flight from the spawn, as far as it
    // can have come by now.
    float DistanceFromFlight(const glm::vec3& point) const;
    // Server: where the firing character is, as the server holds it (the projectile itself when it is gone).
    glm::vec3 ShooterPosition() const;
    std::uint64_t ShooterId() const;

private:
    // Client, at a fresh spawn: the firing character shows the shot.
    void ShowShotOnCharacter();
    void MissileContact(SceneObject& touched);
    void BulletContact(SceneObject& touched);

    // The object a report names, when it is spawned, of the tag the report is for, and within
    // reach of the flight (what moves, by as far as it may have moved since); null (refusal
    // logged) otherwise.
    SceneObject* Target(const char* call, std::uint64_t id, const char* tag) const;
    bool Refuse(const char* call, const std::string& why) const;
    bool OfKind(const char* call, BulletType kind) const;

    Ref<ReplicatedObject> m_Replicated;
    bool m_HasHit = false;
    bool m_EndReported = false;
    // Server: the spawn, where the flight starts.
    double m_SpawnTime = 0.0;
    glm::vec3 m_FlightStart{0.0f};
    glm::vec3 m_FlightDirection{0.0f, 0.0f, 1.0f};
};

}  // namespace arena
