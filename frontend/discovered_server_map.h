#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/discovery/discovered_server.h"

namespace arena {

// The servers found so far, one per IPv4 address, in the order their addresses first answered.
// A later answer from a known address replaces its record in place. It holds at most
// kMaxServers: answers from further addresses are left out, so strangers cannot grow it.
class DiscoveredServerMap {
public:
    static constexpr std::size_t kMaxServers = 32;

    struct Entry {
        std::uint32_t address;  // host byte order
        DiscoveredServer server;
        // Game time of its latest answer.
        double seenAt = 0.0;

        std::string AddressText() const;
    };

    // False when a new address found the map full.
    bool InsertOrAssign(std::uint32_t address, DiscoveredServer server, double seenAt = 0.0);
    // Takes out the servers whose latest answer is older than time, and returns them.
    std::vector<Entry> RemoveSeenBefore(double time);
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
