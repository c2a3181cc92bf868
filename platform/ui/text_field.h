#pragma once

#include <string>

#include "platform/core/event.h"
#include "platform/ui/widget.h"

namespace arena {

// A one-line text input. onValueChanged runs on every edit, onEndEdit when the field lets go
// of the keyboard after an edit.
class TextField : public Widget {
public:
    std::string text;
    std::string placeholder;
    float fontSize = 28.0f;  // reference pixels

    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;

protected:
    void Draw(UiContext& ui) override;
};

}  // namespace arena
