#pragma once

#include "platform/core/component.h"
#include "platform/core/ref.h"

#include <cstdint>

#include <glm/vec3.hpp>

namespace arena {

class Transform;

// On the game scene's camera: looks down on the local player's character from above and
// behind and glides after it. Only what is seen moves, so it follows in the presentation step.
class PlayerFollow : public Component {
public:
    static constexpr float kPitchDegrees = 40.0f;
    static constexpr float kHeight = 10.0f;
    static constexpr float kBehind = 10.0f;
    // A hit on the followed character shakes the view this long, this far at first (units).
    static constexpr float kShakeSeconds = 0.3f;
    static constexpr float kShakeDistance = 0.3f;

    // Taken at start: the local client's own character.
    Ref<Transform> _Player;
    // Share of the remaining gap closed per second of frame time.
    float _Speed = 10.0f;

    void OnStart() override;
    void OnPresent() override;

    // How far the shake moves the camera from where it follows, this frame.
    glm::vec3 ShakeOffset() const { return m_ShakeOffset; }

private:
    // The follow works on the steady position: the shake of the last frame is taken off first.
    glm::vec3 m_ShakeOffset{0.0f};
    float m_ShakeLeft = 0.0f;
    bool m_Watching = false;
    std::int32_t m_LastHealth = 0;
};

}  // namespace arena
