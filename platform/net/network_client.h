#pragma once

#include "platform/core/ref.h"
#include "platform/net/net_ids.h"

namespace arena {

class ReplicatedObject;

// A connected client as the runtime lists it.
struct NetworkClient {
    ClientId clientId = 0;
    Ref<ReplicatedObject> playerObject;
};

}  // namespace arena
