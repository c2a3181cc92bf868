#pragma once

#include "platform/core/template.h"

namespace arena {

// The character's tuning values as the template sets them.
struct PlayerTemplateTuning {
    static constexpr const char* kName = "Player";
    // The controller walks _speed x step length units per second: 125 x 0.02 s = 2.5 u/s.
    static constexpr float kMoveSpeed = 125.0f;
    // What a cola adds to kMoveSpeed for a while; two may overlap.
    static constexpr float kBoostSpeed = 30.0f;
    static constexpr int kOverlappingBoosts = 2;
    static constexpr float kPitchRange = 0.1f;
    static constexpr float kControllerRadius = 0.4f;
    static constexpr float kControllerHeight = 1.2f;
};

// The runtime's default character: a small tank of primitives in its owner's colour, with
// its controller, kinematic body, animator and their network synchronisation, muzzle, dead
// marker, sounds and overhead bar. The two projectile templates may be null until the
// projectiles exist; the character then fires nothing.
Template MakePlayerTemplate(const Template* bulletPrefab, const Template* missilePrefab);

}  // namespace arena
