#pragma once

#include <vector>

#include "platform/core/template.h"

namespace arena {

class SceneObject;
class TemplateRegistry;

// The enemy kinds and the spawner object, with their look.
namespace enemy_templates {
inline constexpr const char* kGrunt = "EnemyGrunt";
inline constexpr const char* kBrute = "EnemyBrute";

// Body tuning for wandering at about walking pace: the wandering push of 5 against this
// drag settles at 5 / (mass * drag) = 1.25 units per second on open ground, a little less
// with the floor's friction, and an enemy turns within the first fifth of a second.
inline constexpr float kMass = 1.0f;
inline constexpr float kDrag = 4.0f;
}  // namespace enemy_templates

// The plain enemy: red, health 2, one bullet kills it.
Template EnemyGruntTemplate();
// A heavier kind: violet with a helmet, health 4, slower bullets.
Template EnemyBruteTemplate();

void RegisterEnemyTemplates(TemplateRegistry& registry);

// Makes object the level's enemy spawner (a ReplicatedObject and ServerEnemySpawnPoints)
// with the given points and every registered enemy kind.
void BuildEnemySpawner(SceneObject& object, const std::vector<SceneObject*>& spawnPoints);

}  // namespace arena
