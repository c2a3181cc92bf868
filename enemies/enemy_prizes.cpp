/*
 * Lets an enemy eat a prize it touches, on the server, and applies the prize's enemy effect to its
 * health, speed, push and size.
 */
#include "enemies/enemy.h"

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "rules/game_names.h"
#include "world/eat_able.h"
#include "world/prize_effects.h"

namespace arena {

void Enemy::OnTriggerContact(Collider& other) {
    if (!IsServer() || m_Death) return;
    SceneObject& touched = other.Object();
    if (!touched.CompareTag(tags::kPrize)) return;
    EatAble* prize = touched.GetComponent<EatAble>();
    if (prize == nullptr || prize->_isEat) return;
    // Marked before the effects, so another contact with the same prize stops at the check above.
    prize->_isEat = true;
    const PrizeEffects::OnEnemy& effect = PrizeEffects::Of(prize->prize).enemy;
    if (effect.health > 0) {
        m_HealthMax = effect.health;
        Health.SetValue(effect.health);
    }
    // The factors multiply and so build up over several prizes, while health and scale are
    // replaced.
    m_MaxMoveSpeed *= effect.maxMoveSpeedFactor;
    m_MoveFore *= effect.moveForceFactor;
    if (effect.scale > 0.0f) GetTransform().localScale = glm::vec3(effect.scale);
    GetEngine().Destroy(touched);
}

}  // namespace arena
