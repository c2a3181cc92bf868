/*
 * Mirrors pointer down and up in one flag, whichever pointer caused them.
 */
#include "player/joy_button.h"

namespace arena {

void JoyButton::OnPointerDown(const PointerEventData& /*data*/) { pressed = true; }

void JoyButton::OnPointerUp(const PointerEventData& /*data*/) { pressed = false; }

}  // namespace arena
