#include "platform/render/particle_burst.h"

namespace arena {

ParticleBurst ParticleBurst::Explosion() {
    ParticleBurst burst;
    burst.count = 60;
    burst.minSpeed = 3.0f;
    burst.maxSpeed = 8.0f;
    burst.minLifetime = 0.5f;
    burst.maxLifetime = 1.1f;
    burst.startSize = 0.45f;
    burst.endSize = 0.1f;
    burst.startColor = {1.0f, 0.75f, 0.2f, 1.0f};
    burst.endColor = {0.35f, 0.05f, 0.0f, 0.0f};
    burst.gravity = -3.0f;
    burst.drag = 2.0f;
    return burst;
}

ParticleBurst ParticleBurst::Impact() {
    ParticleBurst burst;
    burst.count = 16;
    burst.minSpeed = 1.5f;
    burst.maxSpeed = 4.0f;
    burst.minLifetime = 0.2f;
    burst.maxLifetime = 0.45f;
    burst.startSize = 0.15f;
    burst.endSize = 0.03f;
    burst.startColor = {1.0f, 0.95f, 0.7f, 1.0f};
    burst.endColor = {0.8f, 0.5f, 0.2f, 0.0f};
    burst.gravity = -9.0f;
    burst.spreadDegrees = 70.0f;
    return burst;
}

ParticleBurst ParticleBurst::Sparkle() {
    ParticleBurst burst;
    burst.count = 30;
    burst.minSpeed = 0.5f;
    burst.maxSpeed = 2.0f;
    burst.minLifetime = 0.6f;
    burst.maxLifetime = 1.4f;
    burst.startSize = 0.18f;
    burst.endSize = 0.02f;
    burst.startColor = {1.0f, 1.0f, 0.6f, 1.0f};
    burst.endColor = {0.5f, 0.9f, 1.0f, 0.0f};
    burst.gravity = 1.0f;
    burst.drag = 0.5f;
    return burst;
}

}  // namespace arena
