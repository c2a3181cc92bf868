/*
 * Decides whether touch widgets are visible, from a chosen mode and, in Auto, from the kind of
 * device last used. Notice has to see each frame's input for Auto to follow the player; Shown only
 * reads the result.
 */
#include "platform/ui/touch_controls.h"

#include "platform/core/engine.h"
#include "platform/input/input_state.h"

namespace arena {

TouchControls& TouchControls::Of(Engine& engine) {
    return engine.PerEngine<TouchControls>();
}

bool TouchControls::Shown() const {
    switch (mode) {
        case TouchControlsMode::Always: return true;
        case TouchControlsMode::Never: return false;
        case TouchControlsMode::Auto: return m_TouchUsed;
    }
    return true;
}

void TouchControls::Notice(const InputState& input) {
    for (const PointerEvent& event : input.PointerEvents()) {
        if (event.kind == PointerEvent::Kind::Down && event.pointerId != InputState::kMousePointer) m_TouchUsed = true;
    }
    // This loop runs second, so when a finger and a key go down in the same frame, the key wins
    // and Auto hides the controls.
    for (const ButtonEdge& edge : input.ButtonEdges()) {
        if (edge.down) m_TouchUsed = false;
    }
}

std::optional<TouchControlsMode> TouchControls::ModeFromName(std::string_view name) {
    for (const TouchControlsMode mode : {TouchControlsMode::Auto, TouchControlsMode::Always, TouchControlsMode::Never}) {
        // Matching goes through NameOf, so reading and writing share one spelling; it is
        // case-sensitive, and an unknown word gives no value.
        if (name == NameOf(mode)) return mode;
    }
    return std::nullopt;
}

const char* TouchControls::NameOf(TouchControlsMode mode) {
    switch (mode) {
        case TouchControlsMode::Auto: return "auto";
        case TouchControlsMode::Always: return "always";
        case TouchControlsMode::Never: return "never";
    }
    return "auto";
}

}  // namespace arena
