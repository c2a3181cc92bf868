#pragma once

#include <glm/vec4.hpp>

#include "platform/core/event.h"
#include "platform/ui/widget.h"

namespace arena {

// A value between minimum and maximum set by pressing or dragging along a track; onValueChanged
// runs with every change the player makes.
class Slider : public Widget {
public:
    float minimum = 0.0f;
    float maximum = 1.0f;
    glm::vec4 trackColor{0.30f, 0.34f, 0.44f, 1.0f};
    glm::vec4 fillColor{0.20f, 0.45f, 0.80f, 1.0f};
    glm::vec4 knobColor{0.92f, 0.94f, 1.00f, 1.0f};

    Event<float> onValueChanged;

    float Value() const { return m_Value; }
    // As if the player moved it there: clamped to the range, and told only when it changes.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);

protected:
    void Draw(UiContext& ui) override;

private:
    float m_Value = 0.0f;
};

}  // namespace arena
