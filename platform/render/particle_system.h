#pragma once

#include <random>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/core/component.h"
#include "platform/render/particle_burst.h"

namespace arena {

// Bursts of short-lived particles simulated on the CPU, in world space from the object's
// position. With playOnActivate it bursts when it starts and each time its object is
// activated again, as pooled effect objects are.
class ParticleSystem : public Component {
public:
    struct Particle {
        glm::vec3 position;
        glm::vec3 velocity;
        float age;
        float lifetime;
    };

    ParticleSystem() = default;
    explicit ParticleSystem(ParticleBurst look) : burst(look) {}

    ParticleBurst burst;
    bool playOnActivate = true;

    void Play() { Emit(burst.count); }
    void Emit(int count);
    bool IsAlive() const { return !m_Particles.empty(); }

    const std::vector<Particle>& Particles() const { return m_Particles; }
    // Size and colour of a particle at its age.
    float SizeOf(const Particle& particle) const;
    glm::vec4 ColorOf(const Particle& particle) const;

    void OnStart() override;
    void OnFrame() override;

private:
    std::vector<Particle> m_Particles;
    std::minstd_rand m_Random;
    long long m_LastFrame = -1;
};

}  // namespace arena
