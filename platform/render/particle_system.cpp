/*
 * Simulates short-lived particles on the CPU: emission fixes each one's origin, velocity and
 * lifetime, then every frame ages, moves and removes them. Gravity, drag, size and colour are read
 * from the burst settings at each use, so changing those also alters particles already in flight.
 */
#include "platform/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/core/engine.h"

namespace arena {

namespace {
constexpr float kPi = 3.14159265358979f;

// Expects a unit axis. Crossing with y would give a near-zero vector when the axis is close to y,
// so x takes over from 0.9.
glm::vec3 AnyPerpendicular(const glm::vec3& axis) {
    const glm::vec3 helper = std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    return glm::normalize(glm::cross(axis, helper));
}
}  // namespace

void ParticleSystem::OnStart() {
    // Effects are not part of the game's state: their own generator keeps the engine's
    // random sequence the same whether or not anything is shown.
    m_Random.seed(static_cast<std::minstd_rand::result_type>(Object().Id() * 2654435761u + 1u));
}

void ParticleSystem::Emit(int count) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const glm::vec3 axis = glm::length(burst.direction) > 1e-5f ? glm::normalize(burst.direction) : glm::vec3(0, 1, 0);
    const glm::vec3 across = AnyPerpendicular(axis);
    const glm::vec3 across2 = glm::cross(axis, across);
    // A spread of 180 gives -1, so cosTheta below runs over the whole sphere; 90 gives 0, a
    // hemisphere.
    const float cosSpread = std::cos(glm::radians(std::clamp(burst.spreadDegrees, 0.0f, 180.0f)));
    const glm::vec3 origin = GetTransform().Position();
    for (int i = 0; i < count; ++i) {
        // Uniform over the spherical cap around the axis.
        const float cosTheta = 1.0f - unit(m_Random) * (1.0f - cosSpread);
        // Rounding could push the difference just below zero, and its root would be NaN.
        const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
        const float phi = 2.0f * kPi * unit(m_Random);
        const glm::vec3 direction =
            axis * cosTheta + (across * std::cos(phi) + across2 * std::sin(phi)) * sinTheta;
        const float speed = burst.minSpeed + (burst.maxSpeed - burst.minSpeed) * unit(m_Random);
        const float lifetime = burst.minLifetime + (burst.maxLifetime - burst.minLifetime) * unit(m_Random);
        // The floor on lifetime keeps the age / lifetime divisions below finite.
        m_Particles.push_back({origin, direction * speed, 0.0f, std::max(lifetime, 1e-3f)});
    }
}

void ParticleSystem::OnFrame() {
    const long long frame = GetEngine().GetTime().frameCount;
    // A gap in the frames seen means the object was inactive in between: it was just
    // (re)activated.
    if (playOnActivate && frame != m_LastFrame + 1) {
        // Particles left from before the gap stopped ageing, so they go before the new burst.
        m_Particles.clear();
        Play();
    }
    m_LastFrame = frame;

    const float dt = GetEngine().GetTime().deltaTime;
    // With drag 2.5 and a 0.1 s frame, 0.75 of the velocity stays. Without the floor, a long frame
    // would reverse it.
    const float keep = std::max(0.0f, 1.0f - burst.drag * dt);
    for (Particle& particle : m_Particles) {
        particle.age += dt;
        particle.velocity.y += burst.gravity * dt;
        particle.velocity *= keep;
        particle.position += particle.velocity * dt;
    }
    std::erase_if(m_Particles, [](const Particle& particle) { return particle.age >= particle.lifetime; });
}

// Linear over the particle's life: from 0.9 to 0.25, half way gives 0.575.
float ParticleSystem::SizeOf(const Particle& particle) const {
    const float t = std::clamp(particle.age / particle.lifetime, 0.0f, 1.0f);
    return burst.startSize + (burst.endSize - burst.startSize) * t;
}

glm::vec4 ParticleSystem::ColorOf(const Particle& particle) const {
    const float t = std::clamp(particle.age / particle.lifetime, 0.0f, 1.0f);
    return burst.startColor + (burst.endColor - burst.startColor) * t;
}

}  // namespace arena
