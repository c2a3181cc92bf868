/*
 * Runs particle bursts in a hand-stepped engine and checks the live particles: how many there are,
 * where they start, which way they fly and how they look at the end of life. Components are set up
 * before the first step, since that step is what sets off an automatic burst. Later steps age the
 * particles until none is left.
 */
#include "platform/render/particle_system.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

TEST(ParticleSystemTest, BurstsWhenActivatedAndFadesAway) {
    testing::ManualEngine world;
    SceneObject& object = world.engine->CreateObject("effect");
    object.transform.SetPosition({1.0f, 2.0f, 3.0f});
    ParticleSystem& particles = object.AddComponent<ParticleSystem>(ParticleBurst::Impact());
    world.Step();
    EXPECT_EQ(particles.Particles().size(), static_cast<std::size_t>(particles.burst.count));
    for (const ParticleSystem::Particle& particle : particles.Particles()) {
        EXPECT_LT(glm::distance(particle.position, glm::vec3(1.0f, 2.0f, 3.0f)), 0.2f);
    }
    // Past the longest lifetime this burst gives a particle, with a little to spare.
    world.Run(particles.burst.maxLifetime + 0.05);
    EXPECT_FALSE(particles.IsAlive());

    // Taken from a pool again: a fresh burst.
    object.SetActive(false);
    // The engine runs a step while the object is off, so switching it on again counts as a new
    // activation.
    world.Step();
    object.SetActive(true);
    world.Step();
    EXPECT_EQ(particles.Particles().size(), static_cast<std::size_t>(particles.burst.count));
}

TEST(ParticleSystemTest, LeavesTheGameRandomSequenceAlone) {
    testing::ManualEngine plain;
    testing::ManualEngine showy;
    showy.engine->CreateObject("effect").AddComponent<ParticleSystem>(ParticleBurst::Explosion());
    plain.Run(0.5);
    showy.Run(0.5);
    // The next draws match only if both engines have used their sequence equally; one number taken
    // by a particle would shift the second.
    EXPECT_EQ(plain.engine->GetRandom().Range(0, 1000000), showy.engine->GetRandom().Range(0, 1000000));
}

TEST(ParticleSystemTest, SprayStaysInsideItsCone) {
    testing::ManualEngine world;
    ParticleBurst narrow = ParticleBurst::Impact();
    narrow.spreadDegrees = 20.0f;
    narrow.direction = {1.0f, 0.0f, 0.0f};
    // Without gravity and drag a velocity keeps its launch direction.
    narrow.gravity = 0.0f;
    narrow.drag = 0.0f;
    ParticleSystem& particles = world.engine->CreateObject("effect").AddComponent<ParticleSystem>(narrow);
    world.Step(0.01);
    ASSERT_TRUE(particles.IsAlive());
    for (const ParticleSystem::Particle& particle : particles.Particles()) {
        const glm::vec3 direction = glm::normalize(particle.velocity);
        // x is the cosine of the angle to the axis (1, 0, 0), so at most 20 degrees off means at
        // least about 0.94.
        EXPECT_GE(direction.x, std::cos(glm::radians(20.0f)) - 1e-4f);
    }
}

TEST(ParticleSystemTest, WithoutPlayOnActivateItWaitsForPlay) {
    testing::ManualEngine world;
    ParticleSystem& particles = world.engine->CreateObject("muzzle").AddComponent<ParticleSystem>();
    particles.playOnActivate = false;
    world.Step();
    EXPECT_FALSE(particles.IsAlive());
    particles.Emit(5);
    EXPECT_EQ(particles.Particles().size(), 5u);
    // Size and colour run from start to end over each particle's life.
    ParticleSystem::Particle old = particles.Particles()[0];
    // Only a copy is aged, not the system's own particle.
    old.age = old.lifetime;
    EXPECT_FLOAT_EQ(particles.SizeOf(old), particles.burst.endSize);
    const glm::vec4 color = particles.ColorOf(old);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(color[c], particles.burst.endColor[c], 1e-6f);
}

}  // namespace
}  // namespace arena
