#pragma once

#include <cstdint>

#include "player/player_move.h"
#include "rules/damageable.h"
#include "rules/shooter.h"

namespace arena::combat_testing {

// Stands for the character on its object as a damageable shooter, handing hits and the spawned
// projectile to the character's own members, so projectiles reach the real character.
class PlayerMoveCombat : public Component, public Damageable, public Shooter {
public:
    bool IsDown() const override { return Character().IsDeath; }
    void TakeDamage(const DamageHit& hit) override { Character().TakeDamage(hit.amount); }
    void TakeBlast(std::int32_t damage) override { Character().TakeDamage(damage); }
    void ProjectileSpawned(SceneObject& projectile) override { Character().m_MyBullet = projectile.SelfRef(); }

private:
    PlayerMove& Character() const { return *Object().GetComponent<PlayerMove>(); }
};

}  // namespace arena::combat_testing
