#pragma once

#include <cstdint>
#include <string>

namespace arena {

// What a serving device tells a searching one: where its game transport listens and its name.
struct DiscoveredServer {
    std::uint16_t Port = 0;
    std::string ServerName;

    bool operator==(const DiscoveredServer&) const = default;
};

}  // namespace arena
