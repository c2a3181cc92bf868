#pragma once

#include <memory>

#include <glm/vec4.hpp>

#include "platform/ui/widget.h"

namespace arena {

class Texture;

// A picture or a plain coloured panel: the texture stretched over the rectangle and multiplied
// by the colour, or the colour alone without a texture.
class ImagePanel : public Widget {
public:
    std::shared_ptr<const Texture> texture;
    glm::vec4 color{1.0f};
    float cornerRadius = 0.0f;  // reference pixels, for plain panels

protected:
    void Draw(UiContext& ui) override;
};

}  // namespace arena
