#include "frontend/discovered_server_map.h"

#include <algorithm>

#include "platform/discovery/discovery_endpoint.h"

namespace arena {

std::string DiscoveredServerMap::Entry::AddressText() const { return DiscoveryEndpoint{address, 0}.AddressText(); }

void DiscoveredServerMap::InsertOrAssign(std::uint32_t address, DiscoveredServer server) {
    const auto known = std::find_if(m_Entries.begin(), m_Entries.end(),
                                    [address](const Entry& entry) { return entry.address == address; });
    if (known != m_Entries.end()) {
        known->server = std::move(server);
    } else {
        m_Entries.push_back({address, std::move(server)});
    }
}

const DiscoveredServer* DiscoveredServerMap::Find(std::uint32_t address) const {
    const auto known = std::find_if(m_Entries.begin(), m_Entries.end(),
                                    [address](const Entry& entry) { return entry.address == address; });
    return known != m_Entries.end() ? &known->server : nullptr;
}

}  // namespace arena
