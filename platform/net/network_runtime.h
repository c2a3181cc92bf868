#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/component.h"
#include "platform/core/template.h"

namespace arena {

using ClientId = std::uint64_t;
using NetworkObjectId = std::uint64_t;

// What a joining client asks with: its id on the server and the bytes it sent along.
struct ConnectionApprovalRequest {
    ClientId clientNetworkId = 0;
    std::vector<std::uint8_t> payload;
};

// The approval hook's decision. Unset position and rotation place the character at the origin,
// unrotated; an unset template means the runtime's default character template.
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

// The network session of one engine: host, dedicated server or client over ENet.
class NetworkRuntime : public Component {
public:
    // Asked on the server for every client that wants to join, the host's own client included.
    // Without a hook every client is approved and gets a character object.
    void SetConnectionApprovalHook(ConnectionApprovalHook hook) { m_ApprovalHook = std::move(hook); }
    const ConnectionApprovalHook& GetConnectionApprovalHook() const { return m_ApprovalHook; }

private:
    ConnectionApprovalHook m_ApprovalHook;
};

}  // namespace arena
