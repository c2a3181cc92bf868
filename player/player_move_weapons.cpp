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
}  // namespace

// The per-frame button steps: a shot waits until the last one is gone.
void PlayerMove::OnFrame() {
    if (_isGameOver || IsDeath || !OwnsThisCopy()) return;
    const SceneObject* lastShot = m_MyBullet.Get();
    JoyButton* fire = joyButton.Get();
    if ((lastShot == nullptr || !lastShot->ActiveInHierarchy()) && fire != nullptr && fire->pressed) {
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
    SendServerRpc(player_calls::kFireServerRpc, pos, rota, type);
}

void PlayerMove::ProjectileSpawned(SceneObject& projectile) { m_MyBullet = projectile.SelfRef(); }

void PlayerMove::FireServerRpc(const glm::vec3& pos, const glm::vec3& rota, std::int32_t type) { Fire(pos, rota, type); }

void PlayerMove::Fire(const glm::vec3& pos, const glm::vec3& rota, std::int32_t type) {
    // Our own sender asks for bullets and missiles only; anything else is not a projectile.
    if (type != kMissile && type != kGeneral) {
        GetEngine().GetLog().Error("Fire request with unknown projectile type " + std::to_string(type) + " ignored");
        return;
    }
    if (NetworkAnimatorLink* link = m_AnimatorLink.Get()) {
        link->Play(animations::kFire);
    } else if (Animator* pose = animator.Get()) {
        pose->Play(animations::kFire);
    }
    const Template* prefab = type == kMissile ? missilePrefab : bulletPrefab;
    NetworkObjectPool* pool = NetworkObjectPool::Singleton(GetEngine());
    if (prefab == nullptr || pool == nullptr) return;
    ReplicatedObject* shot = pool->GetNetworkObject(*prefab, pos, QuatFromEuler(rota));
    if (shot == nullptr) return;
    m_MyBullet = MakeRef(&shot->Object());
    if (PlayerBullet* projectile = shot->Object().GetComponent<PlayerBullet>()) projectile->SetShooter(Object());
    shot->SpawnWithOwnership(OwnerClientId(), true);
}

}  // namespace arena
