#pragma once

#include <cstdint>

namespace arena {

// Given by the networking layer: the server (and a host's own client) is 0, remote clients
// count up from 1 in the order they were approved.
using ClientId = std::uint64_t;
// Names a spawned object on every peer; 0 is never used.
using NetworkObjectId = std::uint64_t;

constexpr ClientId kServerClientId = 0;
constexpr NetworkObjectId kNoNetworkObject = 0;

}  // namespace arena
