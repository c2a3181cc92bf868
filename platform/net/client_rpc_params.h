#pragma once

#include <optional>
#include <vector>

#include "platform/net/net_ids.h"

namespace arena {

// Send options of a client call: no target list means every connected client, the host's own
// client included.
struct ClientRpcParams {
    std::optional<std::vector<ClientId>> targetClientIds;
};

}  // namespace arena
