#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/ui/gui_rect.h"

namespace arena {

class Engine;
class Texture;

struct TextStyle {
    float fontSize = 16.0f;  // pixels
    glm::vec4 color{1.0f};
};

// The immediate-mode GUI that components draw into from OnGuiPass, in screen pixels with the
// origin at the top-left. Calls are recorded for the frame and drawn behind the widgets; the
// record is what tests look at, and all a headless run keeps. Calls may go to the front layer
// instead, over the widgets. The engine's record starts
// afresh, with a white tint and the current screen size, in every frame.
class GuiPass {
public:
    // Behind the widgets, or in front of everything (for overlays that must never be covered).
    enum class Layer { Behind, Front };

    struct Command {
        enum class Kind { Label, Texture };
        Kind kind = Kind::Label;
        Layer layer = Layer::Behind;
        GuiRect rect;
        std::string text;
        float fontSize = 0.0f;
        glm::vec4 color{1.0f};
        std::shared_ptr<const Texture> texture;
    };

    // The engine's pass for the current frame.
    static GuiPass& Of(Engine& engine);

    // Clears the record and resets the tint to white and the layer to Behind.
    void BeginFrame(float screenWidth, float screenHeight);
    float ScreenWidth() const { return m_ScreenWidth; }
    float ScreenHeight() const { return m_ScreenHeight; }

    // The tint of the textures drawn after it; it stays until changed or the next frame.
    void SetColor(const glm::vec4& tint) { m_Tint = tint; }
    const glm::vec4& Color() const { return m_Tint; }
    // The layer of the calls after it; it stays until changed or the next frame.
    void SetLayer(Layer layer) { m_Layer = layer; }

    // Text in the style's size and colour, clipped to the rectangle; the tint does not apply.
    void Label(const GuiRect& rect, std::string_view text, const TextStyle& style);
    // The texture stretched over the rectangle and multiplied by the tint; without a texture
    // the rectangle is filled with the tint.
    void DrawTexture(const GuiRect& rect, std::shared_ptr<const Texture> texture);

    const std::vector<Command>& Commands() const { return m_Commands; }

private:
    std::vector<Command> m_Commands;
    glm::vec4 m_Tint{1.0f};
    Layer m_Layer = Layer::Behind;
    float m_ScreenWidth = 1280.0f;
    float m_ScreenHeight = 720.0f;
    long long m_Frame = -1;
};

}  // namespace arena
