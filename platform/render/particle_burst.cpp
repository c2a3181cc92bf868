/*
 * Builds ready-made effects as plain values, so a caller can alter its copy without changing what
 * the next call returns. The designated initializers must follow the order in which the struct
 * declares its fields, or the code does not compile.
 */
#include "platform/render/particle_burst.h"

namespace arena {

// Fields a preset leaves out keep the struct's defaults.
ParticleBurst ParticleBurst::Explosion() {
    // Sized to read from a camera that sees the whole arena: a fireball about three units across.
    return {.count = 36, .minSpeed = 3.0f, .maxSpeed = 10.0f, .minLifetime = 0.5f, .maxLifetime = 1.1f,
            .startSize = 0.9f, .endSize = 0.25f,
            .startColor = {1.0f, 0.58f, 0.18f, 0.7f}, .endColor = {0.5f, 0.08f, 0.0f, 0.0f},
            .gravity = -2.0f, .drag = 2.5f};
}

// With no drag given, the default of 1.5 still slows the sparks while gravity pulls them down.
ParticleBurst ParticleBurst::Impact() {
    return {.count = 16, .minSpeed = 1.5f, .maxSpeed = 4.0f, .minLifetime = 0.2f, .maxLifetime = 0.45f,
            .startSize = 0.15f, .endSize = 0.03f,
            .startColor = {1.0f, 0.95f, 0.7f, 1.0f}, .endColor = {0.8f, 0.5f, 0.2f, 0.0f},
            .gravity = -9.0f, .spreadDegrees = 70.0f};
}

// Gravity is positive, so these drift upwards, and the default spread of 180 sends them all round.
ParticleBurst ParticleBurst::Sparkle() {
    return {.count = 30, .minSpeed = 0.5f, .maxSpeed = 2.0f, .minLifetime = 0.6f, .maxLifetime = 1.4f,
            .startSize = 0.18f, .endSize = 0.02f,
            .startColor = {1.0f, 1.0f, 0.6f, 1.0f}, .endColor = {0.5f, 0.9f, 1.0f, 0.0f},
            .gravity = 1.0f, .drag = 0.5f};
}

// The puff grows from 0.35 to 1.1 while its alpha fades from 0.45 to 0.
ParticleBurst ParticleBurst::Smoke() {
    return {.count = 1, .minSpeed = 0.4f, .maxSpeed = 0.9f, .minLifetime = 1.2f, .maxLifetime = 1.8f,
            .startSize = 0.35f, .endSize = 1.1f,
            .startColor = {0.30f, 0.30f, 0.32f, 0.45f}, .endColor = {0.2f, 0.2f, 0.2f, 0.0f},
            .gravity = 1.2f, .drag = 0.8f, .spreadDegrees = 25.0f};
}

}  // namespace arena
