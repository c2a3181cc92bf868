/*
 * Keeps the discovered servers in a small vector searched by address. InsertOrAssign updates or
 * appends, RemoveSeenBefore drops the silent ones, and the order of first answers is kept
 * throughout.
 */
#include "frontend/discovered_server_map.h"

#include <algorithm>

#include "platform/discovery/discovery_endpoint.h"

namespace arena {

std::string DiscoveredServerMap::Entry::AddressText() const { return DiscoveryEndpoint{address, 0}.AddressText(); }

bool DiscoveredServerMap::InsertOrAssign(std::uint32_t address, DiscoveredServer server, double seenAt) {
    const auto known = std::find_if(m_Entries.begin(), m_Entries.end(),
                                    [address](const Entry& entry) { return entry.address == address; });
    if (known != m_Entries.end()) {
        known->server = std::move(server);
        known->seenAt = seenAt;
        return true;
    }
    // Checked only for new addresses, so a full map still refreshes the 32 it knows.
    if (m_Entries.size() >= kMaxServers) return false;
    m_Entries.push_back({address, std::move(server), seenAt});
    return true;
}

std::vector<DiscoveredServerMap::Entry> DiscoveredServerMap::RemoveSeenBefore(double time) {
    std::vector<Entry> removed;
    std::erase_if(m_Entries, [&](const Entry& entry) {
        // An entry seen exactly at the given time stays: with time 10, one from 9.9 goes and one
        // from 10 is kept.
        if (entry.seenAt >= time) return false;
        removed.push_back(entry);
        return true;
    });
    return removed;
}

// The pointer leads into the vector, so it must not be kept past the next insertion or removal.
const DiscoveredServer* DiscoveredServerMap::Find(std::uint32_t address) const {
    const auto known = std::find_if(m_Entries.begin(), m_Entries.end(),
                                    [address](const Entry& entry) { return entry.address == address; });
    return known != m_Entries.end() ? &known->server : nullptr;
}

}  // namespace arena
