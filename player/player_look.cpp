#include "player/player_look.h"

#include <array>

#include "platform/render/shape_renderer.h"

namespace arena {

namespace {
// Far from the enemies' red and purple, from the floor's green and from the yellow that marks
// the dead; neighbours in joining order far apart from each other too.
constexpr std::array<glm::vec4, 8> kPalette{{
    {0.05f, 0.50f, 1.00f, 1.0f},  // blue
    {1.00f, 0.60f, 0.00f, 1.0f},  // amber
    {0.93f, 0.93f, 0.96f, 1.0f},  // white
    {0.10f, 0.80f, 0.85f, 1.0f},  // cyan
    {0.62f, 0.95f, 0.15f, 1.0f},  // lime
    {0.55f, 0.80f, 1.00f, 1.0f},  // sky
    {0.00f, 0.42f, 0.62f, 1.0f},  // steel
    {0.55f, 1.00f, 0.75f, 1.0f},  // mint
}};
}  // namespace

std::span<const glm::vec4> PlayerLook::Palette() { return kPalette; }

glm::vec4 PlayerLook::ColourOf(ClientId owner) { return kPalette[owner % kPalette.size()]; }

void PlayerLook::OnNetSpawn() {
    const glm::vec4 colour = ColourOf(OwnerClientId());
    for (const Ref<ShapeRenderer>& part : paintedParts) {
        if (ShapeRenderer* renderer = part.Get()) renderer->color = colour;
    }
}

}  // namespace arena
