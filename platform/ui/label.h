#pragma once

#include <string>
#include <string_view>

#include <glm/vec4.hpp>

#include "platform/ui/ui_text.h"
#include "platform/ui/widget.h"

namespace arena {

class UiFonts;

// Text on the canvas. Line feeds start new lines. Text too big for its rectangle is drawn
// smaller until it fits, so a long name or a narrow window never cuts it off.
class Label : public Widget {
public:
    // The pixel size text drawn at `pixels` is shrunk to so it fits the rectangle.
    static float FittedPixels(const UiFonts& fonts, float pixels, const GuiRect& rect, std::string_view text);

    std::string text;
    float fontSize = 28.0f;  // reference pixels
    glm::vec4 color{1.0f};
    TextAlign align = TextAlign::TopLeft;

protected:
    void Draw(UiContext& ui) override;
};

}  // namespace arena
