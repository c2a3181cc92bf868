/*
 * Turns a float point into clamped whole steps on a fixed grid, and back again.
 */
#include "platform/net/fine_position.h"

#include <algorithm>
#include <cmath>

namespace arena {

FinePosition::FinePosition(const glm::vec3& point) {
    for (int i = 0; i < 3; ++i) {
        const double steps = std::round(static_cast<double>(point[i]) * kStepsPerUnit);
        // A coordinate that is not a number passes std::clamp unchanged and cannot be cast to an
        // integer, so it is tested first. Infinity is held at the edge; 1.5 becomes 98304.
        m_Steps[i] = std::isnan(steps) ? 0 : static_cast<std::int32_t>(std::clamp<double>(steps, kMinSteps, kMaxSteps));
    }
}

FinePosition FinePosition::FromSteps(const std::array<std::int32_t, 3>& steps) {
    FinePosition position;
    for (int i = 0; i < 3; ++i) position.m_Steps[i] = std::clamp(steps[i], kMinSteps, kMaxSteps);
    return position;
}

glm::vec3 FinePosition::Point() const {
    return glm::vec3(static_cast<float>(m_Steps[0] / static_cast<double>(kStepsPerUnit)),
                     static_cast<float>(m_Steps[1] / static_cast<double>(kStepsPerUnit)),
                     static_cast<float>(m_Steps[2] / static_cast<double>(kStepsPerUnit)));
}

}  // namespace arena
