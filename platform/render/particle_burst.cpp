#include "platform/render/particle_burst.h"

namespace arena {

// Fields a preset leaves out keep the struct's defaults.
ParticleBurst ParticleBurst::Explosion() {
    return {.count = 60, .minSpeed = 3.0f, .maxSpeed = 8.0f, .minLifetime = 0.5f, .maxLifetime = 1.1f,
            .startSize = 0.45f, .endSize = 0.1f,
            .startColor = {1.0f, 0.75f, 0.2f, 1.0f}, .endColor = {0.35f, 0.05f, 0.0f, 0.0f},
            .gravity = -3.0f, .drag = 2.0f};
}

ParticleBurst ParticleBurst::Impact() {
    return {.count = 16, .minSpeed = 1.5f, .maxSpeed = 4.0f, .minLifetime = 0.2f, .maxLifetime = 0.45f,
            .startSize = 0.15f, .endSize = 0.03f,
            .startColor = {1.0f, 0.95f, 0.7f, 1.0f}, .endColor = {0.8f, 0.5f, 0.2f, 0.0f},
            .gravity = -9.0f, .spreadDegrees = 70.0f};
}

ParticleBurst ParticleBurst::Sparkle() {
    return {.count = 30, .minSpeed = 0.5f, .maxSpeed = 2.0f, .minLifetime = 0.6f, .maxLifetime = 1.4f,
            .startSize = 0.18f, .endSize = 0.02f,
            .startColor = {1.0f, 1.0f, 0.6f, 1.0f}, .endColor = {0.5f, 0.9f, 1.0f, 0.0f},
            .gravity = 1.0f, .drag = 0.5f};
}

}  // namespace arena
