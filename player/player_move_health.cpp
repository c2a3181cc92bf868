#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "player/player_calls.h"
#include "player/player_move.h"
#include "rules/match_rules.h"

namespace arena {

void PlayerMove::TakeDamage(const DamageHit& hit) { TakeDamage(hit.amount); }

void PlayerMove::TakeBlast(std::int32_t damage) { TakeDamage(damage); }

void PlayerMove::TakeDamage(std::int32_t amount) {
    if (IsDeath) return;
    // A hit never heals, and no amount wraps the health around.
    const std::int64_t remaining = std::int64_t{Health.Value()} - std::max(amount, 0);
    if (remaining > 0) {
        Health.SetValue(static_cast<std::int32_t>(remaining));
        return;
    }
    Engine& engine = GetEngine();
    engine.GetLog().Info("Player die");
    Health.SetValue(0);
    IsDeath = true;
    if (MatchRules* rules = MatchRules::Current(engine)) rules->CharacterDown();
    SendClientRpcTo(player_calls::kNotifyGameOverClientRpc, m_OwnerRPCParams);
}

void PlayerMove::OnHealthChanged(const std::int32_t& previousValue, const std::int32_t& currentValue) {
    SceneObject* ring = _ring.Get();
    if (currentValue <= 0) {
        IsDeath = true;
        if (ring != nullptr && !ring->ActiveSelf()) ring->SetActive(true);
        return;
    }
    IsDeath = false;
    if (currentValue < previousValue && IsOwner()) {
        if (SoundSource* audio = damageAudio.Get()) audio->Play();
    }
    if (ring != nullptr && ring->ActiveSelf()) ring->SetActive(false);
}

void PlayerMove::NotifyGameOverClientRpc() { NotifyGameOver(); }

void PlayerMove::NotifyGameOver() {
    if (SoundSource* audio = prizeAudio.Get()) {
        audio->clip = _die;
        audio->Play();
    }
}

void PlayerMove::AddScore(std::int32_t score) {
    const std::int64_t total = std::int64_t{Score.Value()} + score;
    Score.SetValue(static_cast<std::int32_t>(std::clamp<std::int64_t>(total, std::numeric_limits<std::int32_t>::min(),
                                                                      std::numeric_limits<std::int32_t>::max())));
}

// Every peer holds every character, but a device's score line and best score are its own
// player's: only the owner's copy speaks of its score.
void PlayerMove::OnScoreChanged(const std::int32_t& previousValue, const std::int32_t& currentValue) {
    if (!IsOwner()) return;
    if (currentValue > previousValue) {
        if (SoundSource* audio = prizeAudio.Get()) {
            audio->clip = _score;
            audio->Play();
        }
    }
    if (MatchRules* rules = MatchRules::Current(GetEngine())) rules->OwnScoreChanged(currentValue);
}

void PlayerMove::ResetPlayer() {
    Health.SetValue(kFullHealth);
    Score.SetValue(0);
    IsDeath = false;
}

// The owner's value is a claim. After a healing prize the server adds what the prize it saw
// eaten grants, once, to the health it holds: the owner's sum may rest on a value gone stale,
// and so never undoes damage the server applied since. Otherwise the value may only lower the
// health.
void PlayerMove::SetHealthServerRpc(std::int32_t health) {
    const std::optional<std::int32_t> grant = std::exchange(m_HealthGrant, std::nullopt);
    const std::int32_t current = Health.Value();
    if (grant.has_value()) {
        Health.SetValue(std::min(current + *grant, kFullHealth));
        return;
    }
    if (health > current) {
        Refuse("SetHealthServerRpc", "no prize grants a rise to " + std::to_string(health));
        return;
    }
    Health.SetValue(std::max(health, 0));
}

}  // namespace arena
