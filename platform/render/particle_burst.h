#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace arena {

// How one burst of particles looks and moves.
struct ParticleBurst {
    int count = 24;
    float minSpeed = 2.0f;
    float maxSpeed = 5.0f;
    float minLifetime = 0.4f;
    float maxLifetime = 0.8f;
    float startSize = 0.25f;  // world units
    float endSize = 0.05f;
    glm::vec4 startColor{1.0f, 0.8f, 0.3f, 1.0f};
    glm::vec4 endColor{0.6f, 0.1f, 0.0f, 0.0f};
    // Along y; negative pulls down.
    float gravity = -6.0f;
    // Fraction of speed lost per second.
    float drag = 1.5f;
    // Directions within this angle (degrees) of `direction`; 180 sprays all round.
    float spreadDegrees = 180.0f;
    glm::vec3 direction{0.0f, 1.0f, 0.0f};

    static ParticleBurst Explosion();
    static ParticleBurst Impact();
    static ParticleBurst Sparkle();
    // One slow rising puff, emitted again and again.
    static ParticleBurst Smoke();
};

}  // namespace arena
