/*
 * Puts enemies and their spawner together from components. EnemyTemplate wraps one shared build
 * function, and the kinds differ only in the Look and the settings function they pass to it.
 * RegisterEnemyTemplates has to run before BuildEnemySpawner, which finds the kinds by name in the
 * registry and leaves out those it does not find.
 */
#include "app/enemy_templates.h"

#include <functional>
#include <string>

#include "app/combat_templates.h"
#include "enemies/enemy.h"
#include "enemies/server_enemy_spawn_points.h"
#include "platform/core/engine.h"
#include "platform/core/euler.h"
#include "platform/net/network_animator_link.h"
#include "platform/net/network_rigid_body.h"
#include "platform/net/network_transform.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/animator.h"
#include "platform/render/shape_renderer.h"
#include "platform/render/shape_tint.h"
#include "platform/render/texture.h"
#include "rules/game_names.h"

namespace arena {

namespace {

using namespace enemy_templates;

// Enemies stand at half scale, so a missile prize (scale 0.55) makes one a little bigger.
constexpr float kEnemyScale = 0.5f;
// In the enemy's own, unscaled space: a capsule 3.2 tall with its feet at the origin.
constexpr float kBodyRadius = 0.8f;
// At kEnemyScale this comes to 1.6 units in the world, with a radius of 0.4.
constexpr float kBodyHeight = 3.2f;
// The bar stands this far above the feet on screen, and is centred at full health.
constexpr float kBarRise = 100.0f;

// Trim colours the gun and the helmet; the eyes are white for every kind.
struct Look {
    glm::vec4 body;
    glm::vec4 trim;
    bool helmet;
};

SceneObject& AddPart(SceneObject& parent, const char* name, Shape shape, const glm::vec3& position,
                     const glm::vec3& scale, const glm::vec4& color) {
    SceneObject& part = parent.GetEngine().CreateObject(name, &parent.transform);
    part.transform.localPosition = position;
    part.transform.localScale = scale;
    part.AddComponent<ShapeRenderer>(shape, color);
    return part;
}

// The build function runs later, once the caller's Look is gone, so look and settings are kept in
// it by value.
Template EnemyTemplate(const char* name, const Look& look, std::function<void(Enemy&)> settings) {
    return Template(name, [look, settings = std::move(settings)](SceneObject& object) {
        object.tag = tags::kEnemy;
        object.transform.localScale = glm::vec3(kEnemyScale);
        object.AddComponent<ReplicatedObject>();
        object.AddComponent<NetworkTransform>();
        // The server's copy moves; the clients' copies follow its transform.
        object.AddComponent<NetworkRigidBody>();
        RigidBody& body = object.AddComponent<RigidBody>();
        body.mass = kMass;
        body.drag = kDrag;
        // Upright always: only turning about the vertical axis.
        body.freezeRotationX = true;
        body.freezeRotationZ = true;
        CapsuleCollider& capsule = object.AddComponent<CapsuleCollider>();
        capsule.radius = kBodyRadius;
        capsule.height = kBodyHeight;
        // Raised by half the height, the capsule spans 0 to 3.2 and the origin stays at the feet.
        capsule.center = glm::vec3(0.0f, 0.5f * kBodyHeight, 0.0f);

        Animator& pose = object.AddComponent<Animator>();
        NetworkAnimatorLink& link = object.AddComponent<NetworkAnimatorLink>();
        // Both functions hold a Ref and resolve it at each call, so a call that finds no animator
        // does nothing.
        link.play = [ref = MakeRef(&pose)](const std::string& state) {
            if (Animator* animator = ref.Get()) animator->Play(state);
        };
        link.setBool = [ref = MakeRef(&pose)](const std::string& parameter, bool value) {
            if (Animator* animator = ref.Get()) animator->SetBool(parameter, value);
        };

        // The capsule shape is 1 wide and 2 tall at scale 1, hence the full diameter but half the
        // height: 1.6 on each axis, matching the collider.
        AddPart(object, "Enemy Body", Shape::Capsule, {0.0f, 0.5f * kBodyHeight, 0.0f},
                glm::vec3(2.0f * kBodyRadius, 0.5f * kBodyHeight, 2.0f * kBodyRadius), look.body);
        // At this height the body's front lies near z = 0.73; an eye reaches 0.68 + 0.15 = 0.83
        // and so stands out a little.
        for (const float side : {-0.3f, 0.3f}) {
            AddPart(object, "Enemy Eye", Shape::Sphere, {side, 2.5f, 0.68f}, glm::vec3(0.3f), glm::vec4(1.0f));
        }
        AddPart(object, "Enemy Gun", Shape::Box, {0.75f, 1.5f, 0.8f}, {0.3f, 0.3f, 1.1f}, look.trim);
        if (look.helmet) AddPart(object, "Enemy Helmet", Shape::Box, {0.0f, 3.05f, 0.0f}, {1.8f, 0.45f, 1.8f}, look.trim);

        ShapeTint& tint = object.AddComponent<ShapeTint>();
        Enemy& enemy = object.AddComponent<Enemy>();
        // Set only now because it needs the Enemy, which is added after the tint. It reads the
        // current health at each call, and gives 0 when the enemy cannot be resolved.
        tint.watchedHealth = [health = MakeRef(&enemy)] {
            const Enemy* watched = health.Get();
            return watched != nullptr ? watched->Health.Value() : 0;
        };
        // Looked up when an enemy is built, not when its template is registered, so the bullet's
        // template must be in the registry by then.
        enemy.m_BulletPrefab = object.GetEngine().GetTemplates().Find(combat_templates::kEnemyBullet);
        enemy.m_Box = Texture::Solid(glm::vec4(1.0f));
        enemy.m_Box1 = enemy.m_Box;
        // Has to come before the offset below, which uses m_HealthMax: for the brute's 4 it is 26
        // minus twice kBarPixelsPerHealth.
        settings(enemy);
        // Centre the full bar over the enemy: its left edge is 26 pixels left of the offset.
        enemy.m_ResourceBarsOffset = glm::vec2(26.0f - 0.5f * Enemy::kBarPixelsPerHealth * enemy.m_HealthMax, kBarRise);
    });
}

}  // namespace

Template EnemyGruntTemplate() {
    // The empty function keeps the health and bullet speed that Enemy starts with.
    return EnemyTemplate(kGrunt, Look{{0.85f, 0.22f, 0.2f, 1.0f}, {0.2f, 0.2f, 0.22f, 1.0f}, false}, [](Enemy&) {});
}

Template EnemyBruteTemplate() {
    return EnemyTemplate(kBrute, Look{{0.55f, 0.3f, 0.8f, 1.0f}, {0.25f, 0.25f, 0.3f, 1.0f}, true}, [](Enemy& enemy) {
        // Maximum and current health are set together: the first centres the bar, the second is
        // what the tint watches.
        enemy.m_HealthMax = 4;
        enemy.Health.SetValue(4);
        enemy.m_BulletSpeed = 12.0f;
    });
}

void RegisterEnemyTemplates(TemplateRegistry& registry) {
    registry.Register(EnemyGruntTemplate());
    registry.Register(EnemyBruteTemplate());
}

void BuildEnemySpawner(SceneObject& object, const std::vector<SceneObject*>& spawnPoints) {
    object.AddComponent<ReplicatedObject>();
    ServerEnemySpawnPoints& spawner = object.AddComponent<ServerEnemySpawnPoints>();
    for (SceneObject* point : spawnPoints) spawner.m_SpawnPoints.push_back(MakeRef(point));
    const TemplateRegistry& templates = object.GetEngine().GetTemplates();
    for (const char* kind : {kGrunt, kBrute}) {
        // The spawner gets pointers to the registry's own templates, so these must outlive its use
        // of them. A kind that is not registered is skipped, which keeps null out of the list.
        if (const Template* prefab = templates.Find(kind)) spawner.m_EnemyPrefab.push_back(prefab);
    }
}

}  // namespace arena
