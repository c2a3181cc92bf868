#include <cmath>
#include <string>

#include "combat/bullet_type.h"
#include "combat/player_bullet.h"
#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"
#include "platform/core/euler.h"
#include "platform/core/scene_object.h"
#include "platform/net/network_animator_link.h"
#include "platform/net/replicated_object.h"
#include "platform/render/animator.h"
#include "player/joy_button.h"
#include "player/player_calls.h"
#include "player/player_move.h"
#include "pools/network_object_pool.h"
#include "rules/game_names.h"

namespace arena {

namespace {
constexpr std::int32_t kGeneral = static_cast<std::int32_t>(BulletType::general);
constexpr std::int32_t kMissile = static_cast<std::int32_t>(BulletType::missile);

// Our own sender asks for bullets and missiles only; anything else is not a projectile.
bool IsProjectileType(std::int32_t type) { return type == kMissile || type == kGeneral; }

void LogUnknownType(Log& log, std::int32_t type) {
    log.ErrorLimited("Fire unknown type", "Fire request with unknown projectile type " + std::to_string(type) + " ignored");
}

bool Finite(const glm::vec3& value) { return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z); }
}  // namespace

// The per-frame button steps: a shot waits until the last one is gone or has reported its
// end, which reaches the server ahead of the next request.
void PlayerMove::OnFrame() {
    if (_isGameOver || IsDeath || !OwnsThisCopy()) return;
    const SceneObject* lastShot = m_MyBullet.Get();
    const PlayerBullet* lastProjectile = lastShot != nullptr ? lastShot->GetComponent<PlayerBullet>() : nullptr;
    const bool lastOver = lastShot == nullptr || !lastShot->ActiveInHierarchy() ||
                          (lastProjectile != nullptr && lastProjectile->EndReported());
    JoyButton* fire = joyButton.Get();
    // Until a client's last request has brought its shot, the last one seen is not the one in
    // flight (a host's request is answered at once).
    const bool awaiting =
        !IsServer() && m_FireSentAt >= 0.0 && GetEngine().GetTime().time - m_FireSentAt < kFireAnswerSeconds;
    if (lastOver && !awaiting && fire != nullptr && fire->pressed) {
        fire->pressed = false;
        Fire1();
    }
    JoyButton* pick = pickButton.Get();
    if (pick != nullptr && pick->pressed) {
        pick->pressed = false;
        Pick();
    }
}

void PlayerMove::Fire1() {
    const SceneObject* muzzle = gun.Get();
    const glm::vec3 pos = muzzle != nullptr ? muzzle->transform.Position() : GetTransform().Position();
    const glm::vec3 rota = GetTransform().EulerAngles();
    std::int32_t type = kGeneral;
    if (_missileNum >= 1) {
        --_missileNum;
        type = kMissile;
    } else {
        if (SoundSource* audio = fireAudio.Get()) {
            audio->clip = _fire;
            audio->pitch = GetEngine().GetRandom().Range(m_OriginalPitch - m_PitchRange, m_OriginalPitch + m_PitchRange);
            audio->Play();
        }
        _missileNum = 0;
    }
    m_FireSentAt = GetEngine().GetTime().time;
    SendServerRpc(player_calls::kFireServerRpc, pos, rota, type);
}

void PlayerMove::ProjectileSpawned(SceneObject& projectile) {
    m_MyBullet = projectile.SelfRef();
    m_FireSentAt = -1.0;
}

// A fire request is a claim: the server spawns only what the character could fire, from where
// it stands, one projectile at a time, a missile only from the stock the server counted.
void PlayerMove::FireServerRpc(const glm::vec3& pos, const glm::vec3& rota, std::int32_t type) {
    constexpr const char* kCall = "FireServerRpc";
    if (!Finite(pos) || !Finite(rota)) {
        Refuse(kCall, "a position or rotation is not a number");
        return;
    }
    if (!IsProjectileType(type)) {
        LogUnknownType(GetEngine().GetLog(), type);
        return;
    }
    if (IsDeath || _isGameOver) {
        Refuse(kCall, "the character cannot fire now");
        return;
    }
    const SceneObject* lastShot = m_MyBullet.Get();
    const ReplicatedObject* lastNetwork = lastShot != nullptr ? lastShot->GetComponent<ReplicatedObject>() : nullptr;
    if (lastShot != nullptr && lastShot->ActiveInHierarchy() && lastNetwork != nullptr && lastNetwork->IsSpawned()) {
        Refuse(kCall, "its last projectile is still in flight");
        return;
    }
    if (DistanceFromPath(pos) > kMuzzleReach + kLagReach) {
        Refuse(kCall, "the muzzle is out of the character's reach");
        return;
    }
    if (type == kMissile && m_MissilesGranted <= 0) {
        Refuse(kCall, "the character has no missile");
        return;
    }
    Fire(pos, rota, type);
    const SceneObject* fired = m_MyBullet.Get();
    if (type == kMissile && fired != nullptr && fired != lastShot) --m_MissilesGranted;
}

void PlayerMove::ShotArrived() { PlayFire(false); }

void PlayerMove::PlayFire(bool toClients) {
    if (NetworkAnimatorLink* link = m_AnimatorLink.Get()) {
        if (toClients) {
            link->Play(animations::kFire);
        } else {
            link->PlayHere(animations::kFire);
        }
    } else if (Animator* pose = animator.Get()) {
        pose->Play(animations::kFire);
    }
}

void PlayerMove::Fire(const glm::vec3& pos, const glm::vec3& rota, std::int32_t type) {
    if (!IsProjectileType(type)) {
        LogUnknownType(GetEngine().GetLog(), type);
        return;
    }
    const Template* prefab = type == kMissile ? missilePrefab : bulletPrefab;
    NetworkObjectPool* pool = NetworkObjectPool::Singleton(GetEngine());
    ReplicatedObject* shot =
        prefab != nullptr && pool != nullptr ? pool->GetNetworkObject(*prefab, pos, QuatFromEuler(rota)) : nullptr;
    // Clients play the fire state as the shot's spawn reaches them (ShotArrived); a shot that
    // does not come about sends the state itself.
    PlayFire(shot == nullptr);
    if (shot == nullptr) return;
    m_MyBullet = MakeRef(&shot->Object());
    if (PlayerBullet* projectile = shot->Object().GetComponent<PlayerBullet>()) projectile->SetShooter(Object());
    shot->SpawnWithOwnership(OwnerClientId(), true);
}

}  // namespace arena
