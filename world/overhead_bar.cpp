#include "world/overhead_bar.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "platform/ui/gui_pass.h"

namespace arena {

namespace {

// What the labels and bars drawn so far in this frame's GUI pass cover.
struct OverheadLayout {
    long long frame = -1;
    std::vector<GuiRect> taken;
};

bool Overlap(const GuiRect& a, const GuiRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

OverheadBar::OverheadBar(Engine& engine, const glm::vec3& worldPosition) {
    const Camera* camera = Camera::Main(engine);
    if (camera == nullptr) return;
    const glm::vec3 point = camera->WorldToScreenPoint(worldPosition);
    m_Point = glm::vec2(point.x, point.y);
    m_Engine = &engine;
    m_Gui = &GuiPass::Of(engine);
}

float OverheadBar::NameWidth(std::string_view name) {
    // Latin letters average about half the font size; every other script's take a full square.
    float width = 0.0f;
    for (const char byte : name) {
        const auto unit = static_cast<unsigned char>(byte);
        if (unit < 0x80) width += 0.55f * kNameFontSize;
        else if ((unit & 0xC0) != 0x80) width += kNameFontSize;
    }
    return width;
}

void OverheadBar::StackClear(const glm::vec2& nameOffset, std::string_view name, const glm::vec2& barOffset,
                             const Frame& frame) {
    if (!Visible()) return;
    OverheadLayout& layout = m_Engine->PerEngine<OverheadLayout>();
    const long long now = m_Engine->GetTime().frameCount;
    if (layout.frame != now) {
        layout.frame = now;
        layout.taken.clear();
    }
    const glm::vec2 nameAt = Anchor(nameOffset);
    const glm::vec2 barAt = Anchor(barOffset);
    std::array<GuiRect, 2> parts{GuiRect{nameAt.x, nameAt.y, NameWidth(name), kNameHeight},
                                 GuiRect{barAt.x + frame.corner.x, barAt.y + frame.corner.y, frame.width, kFrameHeight}};
    // Each round clears the lowest of what is in the way; a few neighbours need a few rounds.
    for (std::size_t round = 0; round <= layout.taken.size(); ++round) {
        float raise = 0.0f;
        float bottom = 0.0f;
        for (const GuiRect& part : parts) bottom = std::max(bottom, part.y + part.height);
        for (const GuiRect& other : layout.taken) {
            for (const GuiRect& part : parts) {
                if (Overlap(part, other)) raise = std::max(raise, bottom - (other.y - kStackGap));
            }
        }
        if (raise <= 0.0f) break;
        m_Lift += raise;
        for (GuiRect& part : parts) part.y -= raise;
    }
    layout.taken.insert(layout.taken.end(), parts.begin(), parts.end());
}

glm::vec2 OverheadBar::Anchor(const glm::vec2& offset) const {
    return {m_Point.x + offset.x, m_Gui->ScreenHeight() - (m_Point.y + offset.y) - m_Lift};
}

void OverheadBar::DrawName(const glm::vec2& offset, std::string_view name, const glm::vec4& colour) const {
    if (!Visible()) return;
    const glm::vec2 at = Anchor(offset);
    TextStyle style;
    style.fontSize = kNameFontSize;
    style.color = colour;
    m_Gui->Label(GuiRect{at.x, at.y, kNameWidth, kNameHeight}, name, style);
}

void OverheadBar::DrawHealth(const glm::vec2& offset, const Frame& frame, std::int32_t health,
                             const std::shared_ptr<const Texture>& frameTexture,
                             const std::shared_ptr<const Texture>& fillTexture) const {
    if (!Visible()) return;
    const glm::vec2 at = Anchor(offset);
    // The inner corner is found first, so the fill sits exactly one pixel inside the frame.
    const glm::vec2 inner = frame.corner + glm::vec2(1.0f);
    m_Gui->SetColor(kFrameTint);
    m_Gui->DrawTexture(GuiRect{at.x + frame.corner.x, at.y + frame.corner.y, frame.width, kFrameHeight}, frameTexture);
    m_Gui->SetColor(kFillTint);
    m_Gui->DrawTexture(
        GuiRect{at.x + inner.x, at.y + inner.y, static_cast<float>(health) * kPixelsPerHealth, kFillHeight},
        fillTexture);
}

}  // namespace arena
