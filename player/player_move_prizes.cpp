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
    _missileNum += effect.missiles;
    // The server grants the health of the prize it saw eaten, so the removal goes first.
    SendServerRpc(player_calls::kDestroyPrizeServerRpc, prizeId);
    if (effect.heals) {
        SendServerRpc(player_calls::kSetHealthServerRpc, effect.HealthAfter(Health.Value(), eatable->_addHp, kFullHealth));
    }
}

// The server counts the missiles it saw the character collect, and the health the prize
// grants: fire requests for missiles and the health request that follows draw on these, not
// on the owner's word.
void PlayerMove::DestroyPrizeServerRpc(std::uint64_t objToPickupID) {
    m_HealthGrant.reset();
    const NetworkRuntime* runtime = Runtime();
    if (runtime == nullptr || runtime->FindSpawned(objToPickupID) == nullptr) {
        // Another character was first: a race of honest play, so the rise asked for next
        // grants nothing but is no refusal either.
        m_HealthGrant = 0;
        return;
    }
    SceneObject* found = Reachable("DestroyPrizeServerRpc", objToPickupID, tags::kPrize, kPrizeReach);
    if (found == nullptr) return;
    if (const EatAble* eatable = found->GetComponent<EatAble>()) {
        const PrizeEffects::OnCharacter& effect = PrizeEffects::Of(eatable->prize).character;
        const std::int64_t missiles = std::int64_t{m_MissilesGranted} + effect.missiles;
        m_MissilesGranted = static_cast<std::int32_t>(std::min<std::int64_t>(missiles, kMaxMissilesGranted));
        if (effect.heals) m_HealthGrant = std::clamp(eatable->_addHp, 0, kFullHealth);
    }
    GetEngine().Destroy(*found);
}

}  // namespace arena
