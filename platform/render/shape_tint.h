#pragma once

#include <cstdint>
#include <functional>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/core/component.h"

namespace arena {

// Changes how the shapes of its object and of those beneath it are drawn, never their own
// colours: a short flash towards flashColor, and a darkening (0 none, 1 black) that drains part of
// the colour as it goes, as soot does, so a darkened shape reads as charred rather than as another
// thing of a darker hue.
// Both are local to the peer that draws them.
class ShapeTint : public Component {
public:
    glm::vec3 flashColor{1.0f, 0.95f, 0.85f};
    float flashSeconds = 0.2f;
    // How much of the flash colour a shape takes at the start of a flash.
    float flashStrength = 0.8f;
    float darkness = 0.0f;
    // When set, read in every presentation step: each drop of the value starts a flash (a hit
    // seen on this peer, however the value got here).
    std::function<std::int32_t()> watchedHealth;

    // Starts a flash, also when one is still showing.
    void Flash() { m_FlashLeft = flashSeconds; }
    bool Flashing() const { return m_FlashLeft > 0.0f; }
    // A shape's colour as drawn now.
    glm::vec4 Apply(const glm::vec4& color) const;

    void OnPresent() override;

private:
    float m_FlashLeft = 0.0f;
    bool m_Watching = false;
    std::int32_t m_LastHealth = 0;
};

}  // namespace arena
