#pragma once

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace arena {

class Animator;

// A tree; it only takes hold of the animator of its own object.
class Tree : public Component {
public:
    Ref<Animator> animator;

    void OnCreate() override;
};

}  // namespace arena
