#include "platform/render/shape_tint.h"

#include <algorithm>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "platform/core/engine.h"

namespace arena {

namespace {
// How much of its colour a shape loses to grey at full darkness: half, so a wreck still shows
// whose it was.
constexpr float kDrain = 0.5f;
}  // namespace

glm::vec4 ShapeTint::Apply(const glm::vec4& color) const {
    const float dark = std::clamp(darkness, 0.0f, 1.0f);
    const glm::vec3 own(color);
    const float luminance = glm::dot(own, glm::vec3(0.2126f, 0.7152f, 0.0722f));
    glm::vec3 rgb = glm::mix(own, glm::vec3(luminance), kDrain * dark) * (1.0f - dark);
    if (m_FlashLeft > 0.0f) {
        // Strongest at once, then fading, so the hit reads even in a single frame.
        const float left = m_FlashLeft / std::max(flashSeconds, 1e-3f);
        rgb = glm::mix(rgb, flashColor, flashStrength * left);
    }
    return {rgb, color.a};
}

void ShapeTint::OnPresent() {
    m_FlashLeft = std::max(0.0f, m_FlashLeft - GetEngine().GetTime().deltaTime);
    if (!watchedHealth) return;
    const std::int32_t health = watchedHealth();
    if (m_Watching && health < m_LastHealth) Flash();
    m_LastHealth = health;
    m_Watching = true;
}

}  // namespace arena
