#pragma once

#include <vector>

#include "platform/core/template.h"

namespace arena {

class Engine;

// The level pieces and prizes, each with a look of its own, registered with the engine so a
// client can make the copies the server names.
struct WorldTemplates {
    const Template* box1 = nullptr;
    const Template* box2 = nullptr;
    const Template* barrier = nullptr;
    const Template* tree2 = nullptr;
    const Template* crystal1 = nullptr;
    const Template* crystal2 = nullptr;
    std::vector<const Template*> prizes;

    static const WorldTemplates& Register(Engine& engine);
};

}  // namespace arena
