#pragma once

#include <cstdint>
#include <string>

namespace arena {

// An IPv4 address and UDP port, both in host byte order.
struct DiscoveryEndpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    // Dotted quad, e.g. "127.0.0.1".
    std::string AddressText() const;
    // "127.0.0.1:47777".
    std::string ToString() const;

    bool operator==(const DiscoveryEndpoint&) const = default;
};

}  // namespace arena
