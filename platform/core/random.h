#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <random>

namespace arena {

// The one seedable source of uniform random numbers of an engine.
class Random {
public:
    explicit Random(std::uint32_t seed = 0) : m_Generator(seed) {}
    void Seed(std::uint32_t seed) { m_Generator.seed(seed); }

    // Uniform in [min, max], both ends included.
    float Range(float min, float max);
    // Uniform in [min, maxExclusive); returns min when the range is empty.
    int Range(int min, int maxExclusive);
    float Value() { return Range(0.0f, 1.0f); }
    glm::vec3 InsideUnitSphere();

private:
    std::mt19937 m_Generator;
};

}  // namespace arena
