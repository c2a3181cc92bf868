#pragma once

#include <string>

#include "frontend/discovered_server_map.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/discovery/lan_discovery.h"

namespace arena {

using OnServerChange = Event<const std::string&>;

// The main menu's handle on LAN discovery: starts, refreshes and stops the search and keeps
// what answered, by address. Sits next to LanDiscovery on the network root object.
class ServerDiscovery : public Component {
public:
    // The servers found since the map was last emptied; the menu reads this very object.
    DiscoveredServerMap discoveredServers;
    // Raised with "ok" after every answer.
    OnServerChange onServerChange;

    // Takes the LanDiscovery of its own object and listens to its answers.
    void OnCreate() override;
    void OnDestroyed() override;

    void StrarClientDiscovery();
    void RefshClientDiscovery();
    void StopClientDiscover();
    // Asks again without forgetting: the list keeps what still answers.
    void SearchAgain();
    // Forgets the servers that have not answered for maxAge seconds; raises onServerChange
    // when any went.
    void ForgetSilent(double maxAge);
    void OnServerFound(const DiscoveryEndpoint& sender, const DiscoveredServer& response);

    LanDiscovery* Discovery() const { return m_Discovery.Get(); }

private:
    Ref<LanDiscovery> m_Discovery;
    Subscription m_ServerFound;
};

}  // namespace arena
