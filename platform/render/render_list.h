#pragma once

#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/render/primitive_mesh.h"

namespace arena {

class Engine;
struct Screen;

// What one frame shows, gathered from the scene: the same for the GPU renderer and for tests.
struct RenderList {
    struct Item {
        Shape shape;
        glm::mat4 model;
        glm::vec4 color;
        bool castShadows;
        bool staticCaster = false;
        // The same from frame to frame for as long as the shape lives (its component); none for
        // shapes that are not gathered from a scene.
        const void* key = nullptr;
    };
    struct Particle {
        glm::vec3 position;
        float size;
        glm::vec4 color;
    };
    struct Light {
        glm::vec3 direction{0.3f, -1.0f, 0.4f};
        glm::vec3 color{1.0f};
        float intensity = 1.0f;
        float ambient = 0.35f;
        // The ambient light's colour on faces turned up to the sky and down to the ground.
        glm::vec3 skyAmbient{1.0f};
        glm::vec3 groundAmbient{1.0f};
        bool shadows = false;
    };
    struct Sky {
        bool enabled = false;
        glm::vec3 zenith{0.0f};
        glm::vec3 horizon{0.0f};
        glm::vec3 ground{0.0f};
        float groundHeight = 0.0f;
        float fogStart = 0.0f;
        float fogEnd = 0.0f;
    };

    bool hasCamera = false;
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 cameraPosition{0.0f};
    glm::vec4 clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    Light light;
    Sky sky;
    std::vector<Item> items;
    std::vector<Particle> particles;

    static RenderList Gather(Engine& engine, const Screen& screen);
};

}  // namespace arena
