#pragma once

#include <string>
#include <vector>

#include "platform/net/connection_approval.h"
#include "platform/net/net_ids.h"
#include "platform/net/peer_clock.h"

typedef struct _ENetPeer ENetPeer;

namespace arena {

enum class PeerState { AwaitingRequest, AwaitingApproval, Synchronised };

struct PendingLoad {
    std::string sceneName;
    // A scene switch is reported through LoadComplete; a late joiner's first load is not.
    bool report = false;
};

// A client's link as the server sees it, from its connection on.
struct RemotePeer {
    ENetPeer* peer = nullptr;
    ClientId clientId = 0;
    PeerState state = PeerState::AwaitingRequest;
    ConnectionApprovalRequest request;
    std::vector<PendingLoad> pendingLoads;
    PeerClock clock;
};

}  // namespace arena
