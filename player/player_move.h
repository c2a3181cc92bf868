#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/net/client_rpc_params.h"
#include "platform/net/fixed_text32.h"
#include "platform/net/net_component.h"
#include "platform/net/net_ids.h"
#include "platform/net/replicated_value.h"
#include "rules/damageable.h"
#include "rules/shooter.h"

namespace arena {

class Animator;
class CharacterController;
class Engine;
class Joystick;
class JoyButton;
class NetworkAnimatorLink;
class ParticleSystem;
class ReplicatedObject;
class SceneObject;
class ShapeRenderer;
class ShapeTint;
class SoundClip;
class SoundSource;
class Template;
class Texture;

// The networked component of a player's character. Every peer holds a copy of every
// character: the owner's copy reads the controls and moves, the server's copy writes the
// replicated values and carries out the owner's requests, remote copies only show it.
// Methods named ...ServerRpc / ...ClientRpc are what runs where such a call is handled; the
// senders go through SendServerRpc / SendClientRpcTo with the ids of player_calls.h. It reaches
// the match only through the installed match rules. Its parts live in files by concern:
// player_move.cpp (spawn, hook-up, placement), _movement, _weapons, _carry, _prizes, _health
// and _display.
class PlayerMove : public NetComponent, public Damageable, public Shooter {
public:
    static constexpr const char* kNetworkTypeName = "PlayerMove";

    static constexpr std::int32_t kFullHealth = 10;
    static constexpr float kTurnRate = 10.0f;  // radians per second
    static constexpr float kBoostSeconds = 5.0f;
    static constexpr float kPickReach = 1.0f;
    // The character's origin is at its feet; the pick ray runs at the height of the chips.
    static constexpr float kPickRayHeight = 0.5f;
    static constexpr float kCarryHeight = 3.0f;
    static constexpr float kThrowSpeed = 3.0f;
    // How near, on the server, what an owner's request names must be to the character's path
    // of the last kPathSteps fixed steps, as the server saw it: a request that came late finds
    // the server's copy already past the place, one that came early finds it still behind the
    // owner by up to kLagReach.
    static constexpr float kPrizeReach = 2.0f;
    static constexpr float kChipReach = 2.0f;
    static constexpr float kMuzzleReach = 2.0f;
    static constexpr std::size_t kPathSteps = 50;
    static constexpr float kLagReach = 1.5f;
    // Farther than this in one step is a placement, not a walk: the path starts over there.
    static constexpr float kPathJump = 1.0f;
    static constexpr std::int32_t kMaxMissilesGranted = 1000;
    // The owner sends no second fire request before its shot has spawned here, unless the
    // first went unanswered (refused) this long: on a lossy link an answer may take a second
    // or more, and a request sent again meanwhile would be refused.
    static constexpr double kFireAnswerSeconds = 3.0;

    // Enters the character's calls into the engine's call table; safe to call again.
    static void RegisterRemoteCalls(Engine& engine);

    PlayerMove();

    ReplicatedValue<bool> m_HasPicked;
    // Server's copy only: the box whose chips are carried.
    Ref<ReplicatedObject> m_PickedUpObj;
    Ref<CharacterController> m_CharacterController;
    const Template* bulletPrefab = nullptr;
    const Template* missilePrefab = nullptr;
    Ref<SceneObject> gun;
    Ref<SceneObject> _ring;
    float m_MoveSpeed = 60.0f;
    float m_PushForce = 1.0f;
    std::int32_t _missileNum = 0;
    float m_V = 0.0f;
    float m_H = 0.0f;
    Ref<Animator> animator;
    Ref<SceneObject> m_MyBullet;
    // Owner's copy only: the match controller's on-screen controls.
    Ref<Joystick> joystick;
    Ref<JoyButton> joyButton;
    Ref<JoyButton> pickButton;
    Ref<SoundSource> fireAudio;
    std::shared_ptr<const SoundClip> _fire;
    std::shared_ptr<const SoundClip> _pick;
    Ref<SoundSource> damageAudio;
    Ref<SoundSource> moveAudio;
    Ref<SoundSource> prizeAudio;
    std::shared_ptr<const SoundClip> _prize;
    std::shared_ptr<const SoundClip> _score;
    std::shared_ptr<const SoundClip> _die;
    glm::vec3 _movement{0.0f};
    glm::quat _rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // Screen pixels from the character's screen point, x to the right, y upward.
    glm::vec2 m_NameLabelOffset{0.0f};
    glm::vec2 m_ResourceBarsOffset{0.0f};
    ReplicatedValue<std::int32_t> Health;
    ReplicatedValue<std::int32_t> Score;
    std::shared_ptr<const Texture> m_Box;
    std::shared_ptr<const Texture> m_Box1;
    ReplicatedValue<FixedText32> PlayerName;
    std::int32_t m_MaxHealth = kFullHealth;
    // Server's copy only: targets the owner's client alone.
    ClientRpcParams m_OwnerRPCParams;
    bool IsDeath = false;
    std::string _playerName;
    float _speed = 0.0f;
    // Set by the match controller's game-over call on this peer's own character.
    bool _isGameOver = false;
    float m_OriginalPitch = 0.0f;
    float m_PitchRange = 0.0f;
    // Server's copy only: missiles the server saw this character collect and not yet fire.
    std::int32_t m_MissilesGranted = 0;
    // Server's copy only: the health the prize the owner reported eaten last grants, kept for
    // the health request the owner sends after it; none before any report.
    std::optional<std::int32_t> m_HealthGrant;
    // Server's copy only: where the character stood at its last fixed steps, the newest last.
    std::deque<glm::vec3> m_RecentPath;
    // Owner's copy: when the fire request still waiting for its shot went out; negative when none waits.
    double m_FireSentAt = -1.0;
    // Shown on this peer only: the ring under the local player's own character, the darkening of
    // a wreck, its smoke, and the carried chips' stand-in on the hull.
    Ref<SceneObject> m_OwnMarker;
    Ref<ShapeTint> m_Tint;
    Ref<ParticleSystem> m_WreckSmoke;
    Ref<SceneObject> m_CarriedLook;

    void OnCreate() override;
    void OnNetSpawn() override;
    void OnNetDespawn() override;
    void OnStart() override;
    void OnFrame() override;
    void OnFixedStep() override;
    void OnPresent() override;
    void OnGuiPass() override;
    void OnTriggerContact(Collider& other) override;
    void OnControllerContact(const ControllerContact& contact) override;
    void OnDestroyed() override;

    // Match hook-up and placement.
    void SubscribeToDelegatesAndUpdateValues();
    void OnGameStart();
    void SetSpawnClientRpc(const glm::vec3& position);
    void SetCharacterEnabledServerRpc();
    Routine Charactor();

    // Movement (owner's copy).
    void Move();
    void RunServerRpc(bool isRun);
    Routine Speed(float speed);

    // Weapons: Fire1 on the owner, Fire on the server.
    void Fire1();
    void ProjectileSpawned(SceneObject& projectile) override;
    void ShotArrived() override;
    void FireServerRpc(const glm::vec3& pos, const glm::vec3& rota, std::int32_t type);
    void Fire(const glm::vec3& pos, const glm::vec3& rota, std::int32_t type);

    // Carrying, pushing and prizes: Pick on the owner, the calls on the server.
    void Pick();
    void PickupObjServerRpc(std::uint64_t objToPickupID);
    void DropObjServerRpc();
    void PushServerRpc(const glm::vec3& dir, std::uint64_t objToPickupID);
    void DestroyPrizeServerRpc(std::uint64_t objToPickupID);

    // Health, death and score (server unless noted).
    bool IsDown() const override { return IsDeath; }
    void TakeDamage(const DamageHit& hit) override;
    void TakeBlast(std::int32_t damage) override;
    void TakeDamage(std::int32_t amount);
    void AddScore(std::int32_t score);
    void ResetPlayer();
    // The owner's value after a healing prize: right after the prize's report the server adds
    // what that prize grants (to no more than 10) instead; else the value is taken when it
    // lowers the health (to no less than 0) and a rise is refused.
    void SetHealthServerRpc(std::int32_t health);
    // Owner's copy.
    void NotifyGameOverClientRpc();
    void NotifyGameOver();
    // Every copy.
    void OnHealthChanged(const std::int32_t& previousValue, const std::int32_t& currentValue);
    // Every copy; only the owner's reports the score to the rules as this peer's own.
    void OnScoreChanged(const std::int32_t& previousValue, const std::int32_t& currentValue);

private:
    void EndSubscriptions();
    // The fire state on this copy, and with toClients on the server's, on every client too.
    void PlayFire(bool toClients);
    // Server: a refused request changes nothing and is logged, rate limited; always false.
    bool Refuse(const char* call, const std::string& why) const;
    // Server: the spawned object of that id, or null; a found one must carry the tag of what
    // the call is for and lie within reach of the character's recent path, else it is refused
    // (and null).
    SceneObject* Reachable(const char* call, std::uint64_t id, const char* tag, float reach) const;
    // Server: how far the point lies from the character's recent path and where it stands.
    float DistanceFromPath(const glm::vec3& point) const;
    void RecordPath();
    // IsOwner without looking the replicated object up again: asked every step and contact.
    bool OwnsThisCopy() const;

    // Taken once at creation: asked every step, and animated through on every request.
    Ref<ReplicatedObject> m_Replicated;
    Ref<NetworkAnimatorLink> m_AnimatorLink;
    Subscription m_HealthChanged;
    Subscription m_ScoreChanged;
    Subscription m_RulesInstalled;
    Subscription m_MatchStarted;
    float m_SmokeWait = 0.0f;
    // Carried chips whose own shapes this peer hides while the stand-in shows them.
    std::vector<Ref<ShapeRenderer>> m_HiddenChips;
};

}  // namespace arena
