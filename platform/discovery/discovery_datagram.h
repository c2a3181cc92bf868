#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/discovery/discovered_server.h"

namespace arena {

// The LAN discovery datagrams. Both kinds open with the same header: the 8-byte application
// identifier and a type byte. A request has nothing more; an answer carries the game port and
// the server name as a 32-bit count of UTF-16 code units followed by the units. Every integer
// is little-endian; bytes after the fields are ignored.
enum class DiscoveryMessageType : std::uint8_t { Request = 0, Answer = 1 };

enum class DiscoveryReadStatus {
    Accepted,
    // Silent drops: another application, or not the kind this receiver waits for.
    ForeignApplication,
    OtherKind,
    // Logged drops: the datagram ends too early.
    TruncatedHeader,
    TruncatedPayload,
};

std::vector<std::uint8_t> EncodeDiscoveryRequest(std::int64_t applicationIdentifier);
std::vector<std::uint8_t> EncodeDiscoveryAnswer(std::int64_t applicationIdentifier, const DiscoveredServer& server);

DiscoveryReadStatus ReadDiscoveryRequest(std::span<const std::uint8_t> datagram, std::int64_t applicationIdentifier);
// Fills server only when the answer is accepted. Never reserves more than the datagram holds.
DiscoveryReadStatus ReadDiscoveryAnswer(std::span<const std::uint8_t> datagram, std::int64_t applicationIdentifier,
                                        DiscoveredServer& server);

}  // namespace arena
