#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/discovery/discovered_server.h"

namespace arena {

// The servers found so far, one per IPv4 address, in the order their addresses first answered.
// A later answer from a known address replaces its record in place.
class DiscoveredServerMap {
public:
    struct Entry {
        std::uint32_t address;  // host byte order
        DiscoveredServer server;

        std::string AddressText() const;
    };

    void InsertOrAssign(std::uint32_t address, DiscoveredServer server);
    const DiscoveredServer* Find(std::uint32_t address) const;
    void Clear() { m_Entries.clear(); }
    std::size_t Size() const { return m_Entries.size(); }
    bool Empty() const { return m_Entries.empty(); }

    std::vector<Entry>::const_iterator begin() const { return m_Entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_Entries.end(); }

private:
    // A LAN holds a handful of servers: a vector keeps the order and is fastest at that size.
    std::vector<Entry> m_Entries;
};

}  // namespace arena
