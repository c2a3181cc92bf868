#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/core/ref.h"
#include "platform/net/net_component.h"
#include "platform/net/net_ids.h"

namespace arena {

class ShapeRenderer;

// Paints a character's body in its owner's colour, the same on every peer.
class PlayerLook : public NetComponent {
public:
    static constexpr const char* kNetworkTypeName = "PlayerLook";

    // The body parts that take the owner's colour.
    std::vector<Ref<ShapeRenderer>> paintedParts;

    static glm::vec4 ColourOf(ClientId owner);

    void OnNetSpawn() override;
};

}  // namespace arena
