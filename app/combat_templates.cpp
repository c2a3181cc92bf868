/*
 * Builds the shots, hit sounds, particle bursts and crystal shards of the match out of components,
 * along with the object that sets the effects off. Each template wraps a function that fills an
 * empty object when an instance is built, so its lookups of other templates and of the engine's
 * sounds happen then and not at registration. BuildEffectsObject does its lookups at once, which
 * is why registration has to come before it. Effects that remove themselves get a lifetime worked
 * out from their longest particle or clip.
 */
#include "app/combat_templates.h"

#include <algorithm>
#include <cmath>

#include "combat/bullet_type.h"
#include "combat/debris.h"
#include "combat/enemy_bullet.h"
#include "combat/explosive.h"
#include "combat/hit_audio.h"
#include "combat/player_bullet.h"
#include "platform/audio/sound_clip.h"
#include "platform/audio/sound_library.h"
#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"
#include "platform/core/euler.h"
#include "platform/net/network_rigid_body.h"
#include "platform/net/network_transform.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/particle_system.h"
#include "platform/render/shape_renderer.h"
#include "rules/game_names.h"
#include "world/disapper.h"

namespace arena {

namespace {

using namespace combat_templates;

// A drawn part of an object, as a child so it can be placed, turned and sized on its own.
SceneObject& AddLook(SceneObject& parent, const char* name, Shape shape, const glm::vec3& position,
                     const glm::vec3& scale, const glm::vec4& color, const glm::vec3& euler = glm::vec3(0.0f)) {
    SceneObject& part = parent.GetEngine().CreateObject(name, &parent.transform);
    part.transform.localPosition = position;
    part.transform.localRotation = QuatFromEuler(euler);
    part.transform.localScale = scale;
    part.AddComponent<ShapeRenderer>(shape, color).castShadows = false;
    return part;
}

// A body that flies straight at the speed it is given and reports what it passes through.
void AddProjectileBody(SceneObject& object, float radius) {
    object.AddComponent<ReplicatedObject>();
    object.AddComponent<NetworkTransform>().ballistic = true;
    // Only the owner's copy flies; the others follow its transform.
    object.AddComponent<NetworkRigidBody>();
    RigidBody& body = object.AddComponent<RigidBody>();
    body.useGravity = false;
    body.mass = 0.1f;
    SphereCollider& collider = object.AddComponent<SphereCollider>();
    // Taken as given, whatever the object's scale: the round shots pass 0.5 and shrink their root,
    // while the missile keeps its root unscaled and passes 0.18.
    collider.radius = radius;
    collider.isTrigger = true;
}

Template ParticleTemplate(const char* name, const ParticleBurst& burst) {
    // The burst is copied into the function, which runs when an instance is built, by which time
    // the referenced argument may be gone.
    return Template(name, [burst](SceneObject& object) {
        object.AddComponent<ParticleSystem>(burst);
        // Back to the pool once the longest-lived particle is gone.
        object.AddComponent<Disapper>()._DisapperTime = burst.maxLifetime + 0.2f;
    });
}

// Shards of a shattered crystal, each a small body that the blast throws about.
Template ChipsTemplate(const char* name, const glm::vec4& color) {
    return Template(name, [color](SceneObject& object) {
        object.AddComponent<Debris>();
        // A ring of shards at two heights, apart enough that none starts inside another.
        for (int k = 0; k < 8; ++k) {
            // Steps of 45 degrees from an offset of 10: k = 0 stands at 10 degrees, k = 1 at 55
            // and k = 7 at 325.
            const float angle = glm::radians(45.0f * static_cast<float>(k) + 10.0f);
            // Even shards sit at height 0.3 and odd ones at 0.75. Two neighbours at the same
            // height are 90 degrees apart on a circle of radius 0.3, about 0.42 between centres,
            // while the largest shard has a diagonal of about 0.29. A larger size or a smaller
            // radius has to keep that gap, or the bodies start out overlapping.
            const glm::vec3 position(0.3f * std::cos(angle), k % 2 == 0 ? 0.3f : 0.75f, 0.3f * std::sin(angle));
            // Derived from k alone, so the shards look unevenly turned yet every build gives the
            // same arrangement; k = 1 is turned by 27, 37 and 13 degrees.
            const glm::vec3 euler(20.0f + 7.0f * static_cast<float>(k), 37.0f * static_cast<float>(k),
                                  13.0f * static_cast<float>(k));
            // Sides run from 0.14 to 0.17 and repeat after four shards, so k = 5 gets 0.15.
            const float size = 0.14f + 0.01f * static_cast<float>(k % 4);
            SceneObject& piece = AddLook(object, "Crystal Shard", Shape::Box, position, glm::vec3(size), color, euler);
            // The tag goes on the shard and not on the parent, because the shard is what carries
            // the body and the collider.
            piece.tag = tags::kChips;
            // kCrystalExplosionForce is chosen for this mass, so changing one alters how fast the
            // debris flies unless the other follows.
            piece.AddComponent<RigidBody>().mass = 0.2f;
            piece.AddComponent<BoxCollider>();
        }
    });
}

}  // namespace

Template BulletTemplate() {
    return Template(kBullet, [](SceneObject& object) {
        object.transform.localScale = glm::vec3(0.25f);
        // Has to run before the speed limit is set below, since that line uses the
        // NetworkTransform added here without a null check.
        AddProjectileBody(object, 0.5f);
        object.AddComponent<ShapeRenderer>(Shape::Sphere, glm::vec4(1.0f, 0.9f, 0.25f, 1.0f)).castShadows = false;
        PlayerBullet& bullet = object.AddComponent<PlayerBullet>();
        bullet.m_BulletType = BulletType::general;
        // The server refuses an owner's state that flies faster than the shot does.
        object.GetComponent<NetworkTransform>()->maxSpeed = bullet.moveSpeed;
        bullet._hitAudioPrefab = object.GetEngine().GetTemplates().Find(kHitAudio);
    });
}

Template MissileTemplate() {
    return Template(kMissile, [](SceneObject& object) {
        AddProjectileBody(object, 0.18f);
        // The body and the tip are turned 90 degrees about x to lie along z. With the tip at z =
        // 0.24 and the flame at -0.24 the missile points along its own +z.
        AddLook(object, "Missile Body", Shape::Capsule, {0.0f, 0.0f, 0.0f}, {0.16f, 0.2f, 0.16f},
                {0.85f, 0.2f, 0.15f, 1.0f}, {90.0f, 0.0f, 0.0f});
        AddLook(object, "Missile Tip", Shape::Cone, {0.0f, 0.0f, 0.24f}, {0.14f, 0.14f, 0.14f},
                {0.95f, 0.95f, 0.95f, 1.0f}, {90.0f, 0.0f, 0.0f});
        AddLook(object, "Missile Flame", Shape::Sphere, {0.0f, 0.0f, -0.24f}, glm::vec3(0.12f),
                {1.0f, 0.6f, 0.1f, 1.0f});
        // Looped, so the clip has no end of its own; the missile is handed a reference to this
        // source below and can reach it without a search.
        SoundSource& flight = object.AddComponent<SoundSource>();
        flight.clip = object.GetEngine().PerEngine<SoundLibrary>().missileFlight;
        flight.loop = true;
        flight.volume = 0.6f;
        PlayerBullet& missile = object.AddComponent<PlayerBullet>();
        missile.m_BulletType = BulletType::missile;
        // The server refuses an owner's state that flies faster than the shot does.
        object.GetComponent<NetworkTransform>()->maxSpeed = missile.moveSpeed;
        missile._hitAudioPrefab = object.GetEngine().GetTemplates().Find(kHitAudio);
        missile.rocketAudio = MakeRef(&flight);
    });
}

Template EnemyBulletTemplate() {
    return Template(kEnemyBullet, [](SceneObject& object) {
        object.tag = tags::kEnemyBullet;
        object.transform.localScale = glm::vec3(0.22f);
        AddProjectileBody(object, 0.5f);
        object.AddComponent<ShapeRenderer>(Shape::Sphere, glm::vec4(0.9f, 0.15f, 0.85f, 1.0f)).castShadows = false;
        object.AddComponent<EnemyBullet>();
    });
}

Template HitAudioTemplate() {
    return Template(kHitAudio, [](SceneObject& object) {
        const SoundLibrary& sounds = object.GetEngine().PerEngine<SoundLibrary>();
        SoundSource& source = object.AddComponent<SoundSource>();
        source.volume = 0.8f;
        // A starting clip only: HitAudio receives the whole set below, together with a reference
        // to this one source.
        source.clip = sounds.hitEnemy;
        HitAudio& hit = object.AddComponent<HitAudio>();
        hit.hitAudio = MakeRef(&source);
        hit._hitEnemy = sounds.hitEnemy;
        hit._hitWall = sounds.hitWall;
        hit._hitSteel = sounds.hitSteel;
        hit._hitWood = sounds.hitWood;
        hit._explosion = sounds.explosion;
        // The lifetime is fixed while the object is built, before it is known which sound a hit
        // will need, so it has to cover the longest. With clips of 0.4 and 1.5 seconds it becomes
        // 1.6. Clips that are not there are skipped, and with none at all 0.1 seconds remain.
        double longest = 0.0;
        for (const auto& clip : {sounds.hitEnemy, sounds.hitWall, sounds.hitSteel, sounds.hitWood, sounds.explosion}) {
            if (clip) longest = std::max(longest, clip->Length());
        }
        // Back to the pool once the longest clip has played.
        object.AddComponent<Disapper>()._DisapperTime = static_cast<float>(longest) + 0.1f;
    });
}

Template MissileExplosionTemplate() { return ParticleTemplate(kMissileExplosion, ParticleBurst::Explosion()); }

Template BulletImpactTemplate() { return ParticleTemplate(kBulletImpact, ParticleBurst::Impact()); }

Template PrizeAppearTemplate() { return ParticleTemplate(kPrizeAppear, ParticleBurst::Sparkle()); }

Template CrystalChips1Template() { return ChipsTemplate(kCrystalChips1, {0.95f, 0.3f, 0.35f, 1.0f}); }

Template CrystalChips2Template() { return ChipsTemplate(kCrystalChips2, {0.35f, 0.75f, 0.95f, 1.0f}); }

void RegisterCombatTemplates(TemplateRegistry& registry) {
    // Taken by value because the elements of an initializer list are const; each copy can then be
    // moved into the registry. The order is free, as a bullet looks for the hit sound only when it
    // is built.
    for (Template entry : {HitAudioTemplate(), BulletTemplate(), MissileTemplate(), EnemyBulletTemplate(),
                           MissileExplosionTemplate(), BulletImpactTemplate(), PrizeAppearTemplate(),
                           CrystalChips1Template(), CrystalChips2Template()}) {
        registry.Register(std::move(entry));
    }
}

void BuildEffectsObject(SceneObject& object) {
    Engine& engine = object.GetEngine();
    const TemplateRegistry& templates = engine.GetTemplates();
    const SoundLibrary& sounds = engine.PerEngine<SoundLibrary>();
    object.AddComponent<ReplicatedObject>();
    // Two sources of the same type share this object, so looking one up by type could not tell
    // them apart. Explosive gets a separate reference to each instead.
    SoundSource& appear = object.AddComponent<SoundSource>();
    appear.clip = sounds.prizeAppear;
    SoundSource& alert = object.AddComponent<SoundSource>();
    alert.clip = sounds.crystalAlarm;
    Explosive& effects = object.AddComponent<Explosive>();
    // Looked up right here, unlike in the templates above, so RegisterCombatTemplates must already
    // have run on this engine.
    effects._missileParticles = templates.Find(kMissileExplosion);
    effects._bulletParticles = templates.Find(kBulletImpact);
    effects._cyrstalChips1 = templates.Find(kCrystalChips1);
    effects._cyrstalChips2 = templates.Find(kCrystalChips2);
    effects._prizeParticles = templates.Find(kPrizeAppear);
    effects.appearAudio = MakeRef(&appear);
    effects.alertAudio = MakeRef(&alert);
    effects._crystalExplosionForce = kCrystalExplosionForce;
}

}  // namespace arena
