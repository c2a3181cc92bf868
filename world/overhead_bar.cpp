#include "world/overhead_bar.h"

#include "platform/render/camera.h"
#include "platform/ui/gui_pass.h"

namespace arena {

OverheadBar::OverheadBar(Engine& engine, const glm::vec3& worldPosition) {
    const Camera* camera = Camera::Main(engine);
    if (camera == nullptr) return;
    const glm::vec3 point = camera->WorldToScreenPoint(worldPosition);
    m_Point = glm::vec2(point.x, point.y);
    m_Gui = &GuiPass::Of(engine);
}

glm::vec2 OverheadBar::Anchor(const glm::vec2& offset) const {
    return {m_Point.x + offset.x, m_Gui->ScreenHeight() - (m_Point.y + offset.y)};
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
