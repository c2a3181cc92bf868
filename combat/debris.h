#pragma once

#include "platform/core/component.h"

namespace arena {

// Clears a burst of debris away a while after it appeared.
class Debris : public Component {
public:
    float lifetime = 6.0f;

    void OnStart() override;
};

}  // namespace arena
