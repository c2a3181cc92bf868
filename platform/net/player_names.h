#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/net/net_ids.h"

namespace arena {

// The names the server gives its clients: what each asked for, cleaned (no control or
// invisible direction characters, no blanks at the ends, at most kMaxBytes of UTF-8 cut
// between characters) and made unique among the clients present. A client that asked for
// nothing usable is "Player <id>".
class PlayerNames {
public:
    static constexpr std::size_t kMaxBytes = 29;

    static std::string Clean(std::string_view requested);

    // Names the client, replacing a name it had; returns the name given.
    const std::string& Claim(ClientId clientId, std::string_view requested);
    void Release(ClientId clientId) { m_Names.erase(clientId); }
    void Clear() { m_Names.clear(); }
    // Empty for a client without a name.
    std::string Find(ClientId clientId) const;

private:
    bool Taken(const std::string& name, ClientId except) const;

    std::map<ClientId, std::string> m_Names;
};

}  // namespace arena
