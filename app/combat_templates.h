#pragma once

#include "platform/core/template.h"

namespace arena {

class Engine;
class SceneObject;
class TemplateRegistry;

// The projectile and effect templates and the effects object, with their look and sound.
// Templates that name other templates find them in the engine's registry by name when an
// instance is built, so all of them must be registered (RegisterCombatTemplates does that).
namespace combat_templates {
inline constexpr const char* kBullet = "Bullet";
inline constexpr const char* kMissile = "Missile";
inline constexpr const char* kEnemyBullet = "EnemyBullet";
inline constexpr const char* kHitAudio = "HitAudio";
inline constexpr const char* kMissileExplosion = "MissileExplosion";
inline constexpr const char* kBulletImpact = "BulletImpact";
inline constexpr const char* kPrizeAppear = "PrizeAppear";
inline constexpr const char* kCrystalChips1 = "CrystalChips1";
inline constexpr const char* kCrystalChips2 = "CrystalChips2";

// Push of a shattered crystal on the bodies around it: the crystal's own debris (0.2 each)
// flies off at a few units per second.
inline constexpr float kCrystalExplosionForce = 40.0f;
}  // namespace combat_templates

// Networked projectiles, for the networked pool.
Template BulletTemplate();
Template MissileTemplate();
Template EnemyBulletTemplate();
// Local effect objects, for the local pool; each gives itself back once it is done.
Template HitAudioTemplate();
Template MissileExplosionTemplate();
Template BulletImpactTemplate();
Template PrizeAppearTemplate();
// Crystal debris, made anew for each shattered crystal; it clears itself away.
Template CrystalChips1Template();
Template CrystalChips2Template();

void RegisterCombatTemplates(TemplateRegistry& registry);

// Makes object the match's effects object: a ReplicatedObject, the Explosive with the
// registered effect templates, its two sound sources and its crystal push.
void BuildEffectsObject(SceneObject& object);

}  // namespace arena
