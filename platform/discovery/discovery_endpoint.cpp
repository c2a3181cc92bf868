/*
 * Formats an IPv4 address and port as text for display.
 */
#include "platform/discovery/discovery_endpoint.h"

#include <arpa/inet.h>

namespace arena {

std::string DiscoveryEndpoint::AddressText() const {
    in_addr raw{};
    // The address is held in host byte order, while inet_ntop expects network order.
    raw.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &raw, text, sizeof(text));
    return text;
}

std::string DiscoveryEndpoint::ToString() const { return AddressText() + ":" + std::to_string(port); }

}  // namespace arena
