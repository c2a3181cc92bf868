#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "platform/ui/gui_pass.h"
#include "player/player_move.h"

namespace arena {

namespace {
const glm::vec4 kDeadNameColour(1.0f, 0.92156863f, 0.015686275f, 1.0f);
const glm::vec4 kAliveNameColour(1.0f, 1.0f, 1.0f, 1.0f);
const glm::vec4 kBarFrameTint(0.5f, 0.5f, 0.5f, 1.0f);
const glm::vec4 kBarFillTint(1.0f, 0.0f, 0.0f, 1.0f);
constexpr float kNameFontSize = 30.0f;
constexpr float kNameWidth = 300.0f;
constexpr float kNameHeight = 30.0f;
constexpr float kBarFrameWidth = 82.0f;
constexpr float kBarFrameHeight = 15.0f;
constexpr float kBarFillHeight = 13.0f;
constexpr float kBarPixelsPerHealth = 8.0f;
}  // namespace

// The name and health bar over the character.
void PlayerMove::OnGuiPass() {
    _playerName = PlayerName.Value().ToString();
    Engine& engine = GetEngine();
    const Camera* camera = Camera::Main(engine);
    if (camera == nullptr) return;
    const glm::vec3 point = camera->WorldToScreenPoint(GetTransform().Position());
    GuiPass& gui = GuiPass::Of(engine);
    const float screenHeight = gui.ScreenHeight();
    TextStyle style;
    style.fontSize = kNameFontSize;
    style.color = IsDeath ? kDeadNameColour : kAliveNameColour;
    gui.Label(GuiRect{point.x + m_NameLabelOffset.x, screenHeight - (point.y + m_NameLabelOffset.y), kNameWidth,
                      kNameHeight},
              _playerName, style);
    const float barLeft = point.x + m_ResourceBarsOffset.x;
    const float barTop = screenHeight - (point.y + m_ResourceBarsOffset.y);
    gui.SetColor(kBarFrameTint);
    gui.DrawTexture(GuiRect{barLeft - 1.0f, barTop - 1.0f, kBarFrameWidth, kBarFrameHeight}, m_Box);
    gui.SetColor(kBarFillTint);
    gui.DrawTexture(GuiRect{barLeft, barTop, static_cast<float>(Health.Value()) * kBarPixelsPerHealth, kBarFillHeight},
                    m_Box1);
}

}  // namespace arena
