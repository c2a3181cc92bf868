#pragma once

#include "platform/core/text_table.h"
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace arena {

class Engine;

// A scene for looking at the presentation layer: the arena floor, primitives casting shadows,
// particles, Chinese text, every widget and a tinted bar.
class DemoScene {
public:
    static constexpr const char* kName = "Demo";
    static constexpr TextId kTitle = "demo.title"_text;

    // Scene content that a picture of it can be checked against.
    static constexpr glm::vec4 kFloorColor{0.36f, 0.56f, 0.34f, 1.0f};
    static constexpr float kFloorSize = 14.0f;
    static constexpr glm::vec3 kPillarPosition{-3.0f, 1.5f, 1.0f};
    static constexpr glm::vec3 kPillarSize{1.0f, 3.0f, 1.0f};
    static constexpr glm::vec3 kFigurePosition{1.5f, 1.0f, -1.5f};

    static void Build(Engine& engine);
};

}  // namespace arena
