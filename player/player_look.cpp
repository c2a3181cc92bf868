#include "player/player_look.h"

#include <array>

#include "platform/render/shape_renderer.h"

namespace arena {

namespace {
// Far apart in hue, so that neighbours in joining order never look alike.
constexpr std::array<glm::vec4, 8> kPalette{{
    {0.20f, 0.45f, 0.90f, 1.0f},  // blue
    {0.90f, 0.30f, 0.20f, 1.0f},  // red
    {0.25f, 0.75f, 0.30f, 1.0f},  // green
    {0.95f, 0.65f, 0.10f, 1.0f},  // orange
    {0.65f, 0.30f, 0.85f, 1.0f},  // purple
    {0.10f, 0.75f, 0.80f, 1.0f},  // cyan
    {0.90f, 0.40f, 0.65f, 1.0f},  // pink
    {0.55f, 0.55f, 0.20f, 1.0f},  // olive
}};
}  // namespace

glm::vec4 PlayerLook::ColourOf(ClientId owner) { return kPalette[owner % kPalette.size()]; }

void PlayerLook::OnNetSpawn() {
    const glm::vec4 colour = ColourOf(OwnerClientId());
    for (const Ref<ShapeRenderer>& part : paintedParts) {
        if (ShapeRenderer* renderer = part.Get()) renderer->color = colour;
    }
}

}  // namespace arena
