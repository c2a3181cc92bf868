#pragma once

#include <cstdint>
#include <memory>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/net/net_component.h"
#include "platform/net/replicated_value.h"
#include "rules/damageable.h"
#include "world/overhead_bar.h"

namespace arena {

class Animator;
class Engine;
class NetworkAnimatorLink;
class RigidBody;
class SceneObject;
class Template;
class Texture;

// An enemy. The server decides everything: it wanders by pushing its body, turns toward a
// player who hit it, fires an enemy bullet every 2 seconds, eats prizes, nudges box chips,
// takes damage and dies, dropping a prize when it carries one and crediting its killer.
// Every peer knows its health and draws its health bar; clients switch off a dead enemy's
// collider. Its concerns live in files of their own: enemy.cpp (life cycle and firing),
// enemy_movement.cpp, enemy_health.cpp, enemy_prizes.cpp and enemy_display.cpp.
class Enemy : public NetComponent, public Damageable {
public:
    static constexpr const char* kNetworkTypeName = "Enemy";

    // Length of one turning period, shared by all enemies.
    static constexpr float m_LookPlayerCD = 4.0f;
    static constexpr float kTurnFraction = 0.3f;
    static constexpr float kBoxNudgeFactor = 0.01f;
    static constexpr float kDestroyDelay = 2.0f;
    static constexpr float kBulletHeight = 0.5f;
    static constexpr float kBarPixelsPerHealth = OverheadBar::kPixelsPerHealth;

    // Enters the client call into the engine's call table; safe to call again.
    static void RegisterRemoteCalls(Engine& engine);

    Enemy();

    float m_MaxMoveSpeed = 10.0f;
    const Template* m_BulletPrefab = nullptr;
    float m_BulletSpeed = 15.0f;
    float m_MoveFore = 5.0f;
    std::int32_t m_Score = 5;
    bool m_HasPrize = false;
    const float _MoveCd = 2.0f;
    float _MoveTime = 2.0f;
    Ref<RigidBody> _Rigidbody;
    Ref<SceneObject> m_MyBullet;
    // Screen pixels from the enemy's screen point, x to the right, y upward.
    glm::vec2 m_ResourceBarsOffset{0.0f};
    std::int32_t m_HealthMax = 2;
    ReplicatedValue<std::int32_t> Health;
    std::shared_ptr<const Texture> m_Box;
    std::shared_ptr<const Texture> m_Box1;
    // One wait, reused for every shot.
    const WaitSeconds m_FireCd{2.0f};
    Ref<Animator> animator;
    bool m_IsTurnPalyer = false;
    glm::vec3 m_TurnPlayerDir{0.0f};
    float m_LookPlayerTime = m_LookPlayerCD;
    bool m_Death = false;

    void OnCreate() override;
    void OnNetSpawn() override;
    void OnNetDespawn() override;
    void OnStart() override;
    void OnFixedStep() override;
    void OnTriggerContact(Collider& other) override;
    void OnCollisionContact(const Collision& collision) override;
    void OnGuiPass() override;

    // Server.
    void TakeDamage(std::int32_t amount, const glm::vec3& playerPosition, const glm::vec3& moveForward,
                    std::uint64_t playerId);
    void Death();
    void AddScore(std::uint64_t playerId);
    // Server: beyond the walls or below the floor nobody can shoot it, so it is counted as
    // killed, crediting nobody and dropping no prize out there, and removed at once; else the
    // level could never be cleared.
    void LeaveArena();
    // Client: what runs when the death call reaches this peer.
    void EnemyDeathClientRpc();

    // Health at zero: on every peer, the enemy is dead.
    bool IsDown() const override;
    // Server: a projectile's hit, as TakeDamage above.
    void TakeDamage(const DamageHit& hit) override;
    // Server: a blast kills a living enemy whatever its health and credits nobody.
    void TakeBlast(std::int32_t damage) override;

    // Server, per fixed step while wandering: a new heading when the timer has run out, then
    // the push. Exposed so the heading draw can be checked on its own.
    void Wander(float stepSeconds);
    // The heading for a draw r of 1..8: 180 for 1-3, 90 for 4-5, -90 for 6-7, 0 for 8.
    static float HeadingFor(int draw);

private:
    Routine FireLoop();
    void Fire();
    void Play(const char* state);
    void ShowDeath();

    Ref<NetworkAnimatorLink> m_AnimatorLink;
    Subscription m_HealthChanged;
};

}  // namespace arena
