#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace arena {

class Engine;
class GuiPass;
class Texture;

// A name label and a health bar over an object, drawn in the GUI pass at screen offsets from
// where the main camera sees the object. Made afresh in each OnGuiPass; without a main camera
// it draws nothing. Offsets are in screen pixels from the object's screen point, x to the
// right and y upward.
class OverheadBar {
public:
    static constexpr float kPixelsPerHealth = 8.0f;
    static constexpr float kFrameHeight = 15.0f;
    static constexpr float kFillHeight = 13.0f;
    static constexpr float kNameFontSize = 30.0f;
    static constexpr float kNameWidth = 300.0f;
    static constexpr float kNameHeight = 30.0f;
    // Space kept between the stacked labels of neighbours.
    static constexpr float kStackGap = 2.0f;
    inline static const glm::vec4 kFrameTint{0.5f, 0.5f, 0.5f, 1.0f};
    inline static const glm::vec4 kFillTint{1.0f, 0.0f, 0.0f, 1.0f};

    // The bar's frame: its top-left from the offset point (x to the right, y downward) and its
    // width. The fill starts one pixel inside it.
    struct Frame {
        glm::vec2 corner{-1.0f, -1.0f};
        float width = 0.0f;
    };

    OverheadBar(Engine& engine, const glm::vec3& worldPosition);

    bool Visible() const { return m_Gui != nullptr; }

    // Where the name and bar at these offsets would cover the name or bar of an object drawn
    // earlier in the same GUI pass, lifts both up, together, until they are clear; then keeps
    // their place for those drawn later. A lone object's label stays where its offsets put it.
    void StackClear(const glm::vec2& nameOffset, std::string_view name, const glm::vec2& barOffset, const Frame& frame);
    // Pixels the name and bar are drawn above their offsets.
    float Lift() const { return m_Lift; }
    // How much of a name label its text covers: from the label's left, one line high.
    static float NameWidth(std::string_view name);

    // The label's top-left lies at the offset.
    void DrawName(const glm::vec2& offset, std::string_view name, const glm::vec4& colour) const;
    // The frame texture in grey, then the fill texture in red, health x 8 pixels wide. The
    // drawing colour is left red.
    void DrawHealth(const glm::vec2& offset, const Frame& frame, std::int32_t health,
                    const std::shared_ptr<const Texture>& frameTexture,
                    const std::shared_ptr<const Texture>& fillTexture) const;

private:
    // The offset point in GUI pixels, origin at the top-left.
    glm::vec2 Anchor(const glm::vec2& offset) const;

    Engine* m_Engine = nullptr;
    GuiPass* m_Gui = nullptr;
    float m_Lift = 0.0f;
    // The object's screen point, origin at the bottom-left.
    glm::vec2 m_Point{0.0f};
};

}  // namespace arena
