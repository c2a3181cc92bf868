#pragma once

#include "platform/core/component.h"

namespace arena {

// Hands its effect object back to the local pool after the display time.
class Disapper : public Component {
public:
    float _DisapperTime = 15.0f;

    void OnStart() override;
    void OnFrame() override;

    float TimeLeft() const { return _time1; }

private:
    float _time1 = 0.0f;
};

}  // namespace arena
