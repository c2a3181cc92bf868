#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/core/ref.h"
#include "platform/net/net_component.h"
#include "platform/net/net_ids.h"

namespace arena {

class ShapeRenderer;

// Paints a character's body in its owner's colour, the same on every peer and, as client ids
// are handed out in joining order and never change, for the whole session.
class PlayerLook : public NetComponent {
public:
    static constexpr const char* kNetworkTypeName = "PlayerLook";

    // The body parts that take the owner's colour.
    std::vector<Ref<ShapeRenderer>> paintedParts;

    // The colours players take in turn, by client id.
    static std::span<const glm::vec4> Palette();
    static glm::vec4 ColourOf(ClientId owner);

    void OnNetSpawn() override;
};

}  // namespace arena
