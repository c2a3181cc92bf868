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
// it draws nothing. Offsets and sizes are in pixels of the 1280x720 reference canvas at a near
// object, x to the right and y upward from the object's screen point; they are drawn at the
// canvas's scale on the screen and smaller, down to a readable size, and fainter the farther
// the object is from the camera.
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
    // Up to this distance from the camera labels are drawn whole; farther they shrink as the
    // object does, and fade, until they reach their smallest and faintest here.
    static constexpr float kFullSizeDistance = 18.0f;
    static constexpr float kFarthestDistance = 30.0f;
    static constexpr float kFarthestAlpha = 0.55f;
    // However small the screen or far the object, names stay this many pixels high.
    static constexpr float kSmallestNameFontSize = 12.0f;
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
    // Screen pixels per reference pixel of the offsets and sizes, and the opacity drawn with.
    float Scale() const { return m_Scale; }
    float Alpha() const { return m_Alpha; }

    // Where the name and bar at these offsets would cover the name or bar of an object drawn
    // earlier in the same GUI pass, lifts both up, together, until they are clear; then keeps
    // their place for those drawn later. A lone object's label stays where its offsets put it.
    void StackClear(const glm::vec2& nameOffset, std::string_view name, const glm::vec2& barOffset, const Frame& frame);
    // Screen pixels the name and bar are drawn above their offsets.
    float Lift() const { return m_Lift; }
    // How much of a name label its text covers: from the label's left, one line high.
    static float NameWidth(std::string_view name, float fontSize = kNameFontSize);

    // The label's top-left lies at the offset.
    void DrawName(const glm::vec2& offset, std::string_view name, const glm::vec4& colour) const;
    // The frame texture in grey, then the fill texture in red, health x 8 reference pixels
    // wide, both as faint as the label. The drawing colour is left the fill's.
    void DrawHealth(const glm::vec2& offset, const Frame& frame, std::int32_t health,
                    const std::shared_ptr<const Texture>& frameTexture,
                    const std::shared_ptr<const Texture>& fillTexture) const;

private:
    // The offset point in GUI pixels, origin at the top-left.
    glm::vec2 Anchor(const glm::vec2& offset) const;

    Engine* m_Engine = nullptr;
    GuiPass* m_Gui = nullptr;
    float m_Lift = 0.0f;
    float m_Scale = 1.0f;
    float m_Alpha = 1.0f;
    // The object's screen point, origin at the bottom-left.
    glm::vec2 m_Point{0.0f};
};

}  // namespace arena
