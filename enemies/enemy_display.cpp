#include "enemies/enemy.h"

#include "platform/core/engine.h"

namespace arena {

namespace {
// The frame's top-left from the bar offset, in GUI pixels (y downward).
const glm::vec2 kBarFrameCorner(-26.0f, 20.0f);
}  // namespace

void Enemy::OnGuiPass() {
    if (m_Death) return;
    const OverheadBar overhead(GetEngine(), GetTransform().PresentedPosition());
    overhead.DrawHealth(m_ResourceBarsOffset,
                        {kBarFrameCorner, static_cast<float>(m_HealthMax) * OverheadBar::kPixelsPerHealth},
                        Health.Value(), m_Box1, m_Box);
}

}  // namespace arena
