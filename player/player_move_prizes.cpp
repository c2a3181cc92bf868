#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/collider.h"
#include "player/player_calls.h"
#include "player/player_move.h"
#include "rules/game_names.h"
#include "world/eat_able.h"
#include "world/prize_effects.h"

namespace arena {

// The owner eats a prize it touches: the effect here, the health and the prize's removal on
// the server.
void PlayerMove::OnTriggerContact(Collider& other) {
    if (!OwnsThisCopy()) return;
    SceneObject& touched = other.Object();
    if (!touched.CompareTag(tags::kPrize)) return;
    if (SoundSource* audio = prizeAudio.Get()) {
        audio->clip = _prize;
        audio->Play();
    }
    EatAble* eatable = touched.GetComponentInParent<EatAble>();
    if (eatable == nullptr || eatable->_isEat) return;
    eatable->_isEat = true;
    const std::uint64_t prizeId = eatable->NetworkObjectId();
    GetEngine().GetLog().Info(std::to_string(prizeId));
    const PrizeEffects::OnCharacter& effect = PrizeEffects::Of(eatable->prize).character;
    if (effect.speedsUp) {
        m_MoveSpeed += eatable->_addSpeed;
        StartRoutine(Speed(eatable->_addSpeed));
    }
    const std::int32_t health = effect.HealthAfter(Health.Value(), eatable->_addHp, kFullHealth);
    _missileNum += effect.missiles;
    SendServerRpc(player_calls::kSetHealthServerRpc, health);
    SendServerRpc(player_calls::kDestroyPrizeServerRpc, prizeId);
}

// The server counts the missiles it saw the character collect: fire requests for missiles
// draw on that count, not on the owner's word.
void PlayerMove::DestroyPrizeServerRpc(std::uint64_t objToPickupID) {
    SceneObject* found = Reachable("DestroyPrizeServerRpc", objToPickupID, tags::kPrize, kPrizeReach);
    if (found == nullptr) return;
    if (const EatAble* eatable = found->GetComponent<EatAble>()) {
        const std::int64_t missiles = std::int64_t{m_MissilesGranted} + PrizeEffects::Of(eatable->prize).character.missiles;
        m_MissilesGranted = static_cast<std::int32_t>(std::min<std::int64_t>(missiles, kMaxMissilesGranted));
    }
    GetEngine().Destroy(*found);
}

std::int32_t PlayerMove::ClaimPrizeHealth() {
    const glm::vec3 at = GetTransform().Position();
    for (SceneObject* object : GetEngine().FindWithTag(tags::kPrize)) {
        EatAble* eatable = object->GetComponent<EatAble>();
        if (eatable == nullptr || eatable->m_HealthClaimed || object->IsDestroyed()) continue;
        if (!PrizeEffects::Of(eatable->prize).character.heals || eatable->_addHp <= 0) continue;
        if (glm::distance(object->transform.Position(), at) > kPrizeReach) continue;
        eatable->m_HealthClaimed = true;
        return eatable->_addHp;
    }
    return 0;
}

}  // namespace arena
