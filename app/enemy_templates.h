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

// Body tuning for wandering at about walking pace: the push of 5, less the floor's friction
// on a body of mass 1 (about 2.5), against a drag of 1.8 settles at about 1.4 units per second
// (characters walk at 2.5), reached within the 2 seconds of one heading.
inline constexpr float kMass = 1.0f;
inline constexpr float kDrag = 1.8f;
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
