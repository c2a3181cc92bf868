#include "platform/core/engine.h"
#include "player/player_move.h"
#include "world/overhead_bar.h"

namespace arena {

namespace {
const glm::vec4 kDeadNameColour(1.0f, 0.92156863f, 0.015686275f, 1.0f);
const glm::vec4 kAliveNameColour(1.0f, 1.0f, 1.0f, 1.0f);
constexpr float kBarFrameWidth = 82.0f;
}  // namespace

// The name and health bar over the character.
void PlayerMove::OnGuiPass() {
    _playerName = PlayerName.Value().ToString();
    const OverheadBar overhead(GetEngine(), GetTransform().PresentedPosition());
    overhead.DrawName(m_NameLabelOffset, _playerName, IsDeath ? kDeadNameColour : kAliveNameColour);
    overhead.DrawHealth(m_ResourceBarsOffset, {.width = kBarFrameWidth}, Health.Value(), m_Box, m_Box1);
}

}  // namespace arena
