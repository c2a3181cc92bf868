#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/template.h"
#include "platform/net/net_ids.h"

namespace arena {

// What a joining client asks with: its id on the server, the bytes it sent along and the name
// its player asked for (as typed; the server cleans it).
struct ConnectionApprovalRequest {
    ClientId clientNetworkId = 0;
    std::vector<std::uint8_t> payload;
    std::string playerName = {};
};

// The approval hook's decision. Unset position and rotation place the character at the origin,
// unrotated; an unset template means the runtime's default character template. A pending
// decision is completed later with NetworkRuntime::ResolvePendingApproval.
struct ConnectionApprovalResponse {
    bool approved = false;
    bool createPlayerObject = false;
    std::optional<glm::vec3> position;
    std::optional<glm::quat> rotation;
    std::optional<TemplateId> playerTemplate;
    bool pending = false;
};

using ConnectionApprovalHook =
    std::function<void(const ConnectionApprovalRequest&, ConnectionApprovalResponse&)>;

}  // namespace arena
