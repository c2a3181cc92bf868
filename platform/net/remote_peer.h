#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/connection_approval.h"
#include "platform/net/net_ids.h"
#include "platform/net/peer_clock.h"
#include "platform/net/rate_allowance.h"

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
    // Loads a client has not reported yet; one that never reports keeps no more than these.
    static constexpr std::size_t kMaxPendingLoads = 8;

    void AwaitLoad(PendingLoad load) {
        pendingLoads.push_back(std::move(load));
        if (pendingLoads.size() > kMaxPendingLoads) pendingLoads.erase(pendingLoads.begin());
    }

    ENetPeer* peer = nullptr;
    ClientId clientId = 0;
    PeerState state = PeerState::AwaitingRequest;
    ConnectionApprovalRequest request;
    std::vector<PendingLoad> pendingLoads;
    PeerClock clock;
    // When it connected (steady clock, seconds), from which its request and approval are timed.
    double connectedAt = 0.0;
    // What it may still send now; a peer that spends more is sent away.
    RateAllowance messages;
    RateAllowance bytes;
};

}  // namespace arena
