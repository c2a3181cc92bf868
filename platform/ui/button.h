#pragma once

#include <memory>
#include <string>

#include <glm/vec4.hpp>

#include "platform/core/event.h"
#include "platform/ui/widget.h"

namespace arena {

class Texture;

// A push button; onClick runs when it is clicked (pressed and released over it).
class Button : public Widget {
public:
    std::string caption;
    float fontSize = 28.0f;  // reference pixels
    glm::vec4 color{0.20f, 0.45f, 0.80f, 1.0f};
    glm::vec4 textColor{1.0f};
    std::shared_ptr<const Texture> image;  // drawn instead of the plain face when set
    bool interactable = true;

    Event<> onClick;

    // What a click does, for keyboard shortcuts and tests.
    void Click();

protected:
    void Draw(UiContext& ui) override;
};

}  // namespace arena
