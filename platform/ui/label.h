#pragma once

#include <string>

#include <glm/vec4.hpp>

#include "platform/ui/ui_text.h"
#include "platform/ui/widget.h"

namespace arena {

// Text on the canvas. Line feeds start new lines.
class Label : public Widget {
public:
    std::string text;
    float fontSize = 28.0f;  // reference pixels
    glm::vec4 color{1.0f};
    TextAlign align = TextAlign::TopLeft;

protected:
    void Draw(UiContext& ui) override;
};

}  // namespace arena
