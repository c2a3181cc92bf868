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

void PlayerMove::DestroyPrizeServerRpc(std::uint64_t objToPickupID) {
    NetworkRuntime* runtime = Runtime();
    ReplicatedObject* found = runtime != nullptr ? runtime->FindSpawned(objToPickupID) : nullptr;
    if (found != nullptr) GetEngine().Destroy(found->Object());
}

}  // namespace arena
