/*
 * Keeps a map of the servers that answer a LAN search and tells listeners when it gains, changes
 * or loses one by silence. Answers arrive through the subscription made in OnCreate and are stored
 * by sender address with the time they came; ForgetSilent later drops entries by that time.
 * SearchAgain needs a client already started by StrarClientDiscovery.
 */
#include "frontend/server_discovery.h"

#include "platform/core/engine.h"

namespace arena {

void ServerDiscovery::OnCreate() {
    m_Discovery = MakeRef(Object().GetComponent<LanDiscovery>());
    if (LanDiscovery* discovery = m_Discovery.Get()) {
        m_ServerFound = discovery->serverFound.Listen(
            [this](const DiscoveryEndpoint& sender, const DiscoveredServer& response) {
                OnServerFound(sender, response);
            });
    } else {
        GetEngine().GetLog().Error("ServerDiscovery: no LanDiscovery on \"" + Object().name + "\"");
    }
}

void ServerDiscovery::OnDestroyed() {
    // The listener captures this, so it must not outlive the component.
    m_ServerFound.Cancel();
}

void ServerDiscovery::StrarClientDiscovery() {
    LanDiscovery* discovery = m_Discovery.Get();
    if (discovery == nullptr) return;
    discovery->StartClient();
    discovery->SendRequest();
}

void ServerDiscovery::RefshClientDiscovery() {
    // Emptying raises no event; the next answer from each server then counts as new and does.
    discoveredServers.Clear();
    if (LanDiscovery* discovery = m_Discovery.Get()) discovery->SendRequest();
}

void ServerDiscovery::StopClientDiscover() {
    if (LanDiscovery* discovery = m_Discovery.Get()) discovery->Stop();
    discoveredServers.Clear();
}

// Answers come unasked from anybody, so only a change is told, and its line is rate limited; a
// repeated answer only keeps its server from being forgotten.
void ServerDiscovery::OnServerFound(const DiscoveryEndpoint& sender, const DiscoveredServer& response) {
    const DiscoveredServer* known = discoveredServers.Find(sender.address);
    // Compared before InsertOrAssign, which may overwrite the entry known points to.
    const bool changed = known == nullptr || *known != response;
    // The insert stands first so that an unchanged answer still renews its time.
    if (!discoveredServers.InsertOrAssign(sender.address, response, GetEngine().GetTime().time) || !changed) return;
    GetEngine().GetLog().WriteLimited(LogLevel::Info, "server found", "server found");
    onServerChange.Invoke("ok");
}

void ServerDiscovery::SearchAgain() {
    if (LanDiscovery* discovery = m_Discovery.Get(); discovery != nullptr && discovery->IsClient()) {
        discovery->SendRequest();
    }
}

void ServerDiscovery::ForgetSilent(double maxAge) {
    // At time 20 with maxAge 7, servers last heard before 13 go.
    if (discoveredServers.RemoveSeenBefore(GetEngine().GetTime().time - maxAge).empty()) return;
    onServerChange.Invoke("ok");
}

}  // namespace arena
