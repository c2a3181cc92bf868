#pragma once

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace arena {

class Transform;

// On the game scene's camera: looks down on the local player's character from above and
// behind and glides after it. Only what is seen moves, so it follows in the presentation step.
class PlayerFollow : public Component {
public:
    static constexpr float kPitchDegrees = 40.0f;
    static constexpr float kHeight = 10.0f;
    static constexpr float kBehind = 10.0f;

    // Taken at start: the local client's own character.
    Ref<Transform> _Player;
    // Share of the remaining gap closed per second of frame time.
    float _Speed = 10.0f;

    void OnStart() override;
    void OnPresent() override;
};

}  // namespace arena
