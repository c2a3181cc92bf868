/*
 * Takes hits and blasts on an enemy and turns the fatal ones into a death. TakeDamage lowers the
 * health and leaves the shooter's direction for the movement code; at zero or below it runs Death
 * and then AddScore. TakeBlast runs Death whatever the damage, and LeaveArena removes the enemy
 * without it. Each of these endings also reports a kill to MatchRules, if there is one.
 */
#include "enemies/enemy.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "enemies/enemy_calls.h"
#include "platform/core/engine.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigid_body.h"
#include "rules/game_names.h"
#include "rules/match_rules.h"

namespace arena {

bool Enemy::IsDown() const { return Health.Value() <= 0; }

void Enemy::TakeDamage(const DamageHit& hit) { TakeDamage(hit.amount, hit.sourcePosition, hit.push, hit.shooterId); }

void Enemy::TakeDamage(std::int32_t amount, const glm::vec3& playerPosition, const glm::vec3& moveForward,
                       std::uint64_t playerId) {
    if (m_Death) return;
    // A hit never heals, and no amount wraps the health around.
    const std::int64_t remaining = std::int64_t{Health.Value()} - std::max(amount, 0);
    // Health 2 and a hit of 5 leave -3 here, which Death then sets to 0.
    Health.SetValue(static_cast<std::int32_t>(std::max<std::int64_t>(remaining, std::numeric_limits<std::int32_t>::min())));
    if (RigidBody* body = _Rigidbody.Get()) body->SetVelocity(moveForward);
    // Points from the enemy to the shooter and is not normalised; OnFixedStep turns along it while
    // m_IsTurnPalyer is set.
    m_TurnPlayerDir = playerPosition - GetTransform().Position();
    m_IsTurnPalyer = true;
    if (Health.Value() <= 0) {
        Death();
        AddScore(playerId);
    }
}

void Enemy::TakeBlast(std::int32_t /*damage*/) {
    if (m_Death) return;
    Death();
    if (MatchRules* rules = MatchRules::Current(GetEngine())) rules->EnemyKilled();
}

// Does not count the kill: TakeBlast calls EnemyKilled itself, and TakeDamage does it through
// AddScore.
void Enemy::Death() {
    Engine& engine = GetEngine();
    Health.SetValue(0);
    Play(animations::kDie);
    if (m_HasPrize) {
        if (MatchRules* rules = MatchRules::Current(engine)) rules->PrizeToDrop(GetTransform().Position());
    }
    if (RigidBody* body = _Rigidbody.Get()) body->isKinematic = true;
    SendClientRpc(enemy_calls::kEnemyDeathClientRpc);
    engine.Destroy(Object(), kDestroyDelay);
}

// Drops no prize and credits no score, but the kill is still reported.
void Enemy::LeaveArena() {
    if (m_Death) return;
    Health.SetValue(0);
    m_Death = true;
    if (MatchRules* rules = MatchRules::Current(GetEngine())) rules->EnemyKilled();
    if (ReplicatedObject* replicated = Replicated()) replicated->Despawn(true);
}

// The kill counts toward the level also when the shooter has left; the rules credit the
// points only to a shooter they still know.
void Enemy::AddScore(std::uint64_t playerId) {
    MatchRules* rules = MatchRules::Current(GetEngine());
    if (rules == nullptr) return;
    rules->CreditScore(playerId, m_Score);
    rules->EnemyKilled();
}

void Enemy::EnemyDeathClientRpc() {
    if (auto* capsule = Object().GetComponent<CapsuleCollider>()) capsule->enabled = false;
}

}  // namespace arena
