#pragma once

#include "platform/core/component.h"
#include "platform/ui/pointer_handler.h"

namespace arena {

// Sits on a touch button and remembers a press until the character's per-frame step takes it.
class JoyButton : public Component, public PointerHandler {
public:
    bool pressed = false;

    void OnPointerDown(const PointerEventData& data) override;
    void OnPointerUp(const PointerEventData& data) override;
};

}  // namespace arena
