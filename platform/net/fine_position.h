#pragma once

#include <array>
#include <cstdint>

#include <glm/glm.hpp>

namespace arena {

// A point as a call's payload carries it when nobody could tell it from the exact one (an
// effect's place): three signed 24-bit counts of 1/65536 of a unit, nine bytes where a vector
// takes twelve. Points farther than 128 units from the origin are held at that edge, and a
// coordinate that is not a number at 0.
class FinePosition {
public:
    static constexpr float kStepsPerUnit = 65536.0f;
    static constexpr std::int32_t kMaxSteps = (1 << 23) - 1;
    static constexpr std::int32_t kMinSteps = -(1 << 23);

    FinePosition() = default;
    FinePosition(const glm::vec3& point);  // NOLINT: converts like the point it holds
    // Each count within kMinSteps..kMaxSteps.
    static FinePosition FromSteps(const std::array<std::int32_t, 3>& steps);

    glm::vec3 Point() const;
    const std::array<std::int32_t, 3>& Steps() const { return m_Steps; }

private:
    std::array<std::int32_t, 3> m_Steps{};
};

}  // namespace arena
