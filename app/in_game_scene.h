#pragma once

namespace arena {

class Engine;

// The game scene: the arena floor and walls, light and camera, the match controller with its
// heads-up display and touch controls, and the pools.
class InGameScene {
public:
    static void Build(Engine& engine);
};

}  // namespace arena
