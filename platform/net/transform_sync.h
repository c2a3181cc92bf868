#pragma once

#include <map>
#include <optional>

#include "platform/net/net_ids.h"
#include "platform/net/net_protocol.h"

namespace arena {

class NetworkRuntime;
class NetworkTransform;
class PeerClock;
class ReplicatedObject;
class SessionManager;
class TrafficLog;

// Transform synchronisation of the spawned objects that carry a NetworkTransform: owners'
// states batched at the network tick, the server's relay of client owners' states,
// received states handed to their copies, and the copies' interpolation. Each object's
// NetworkTransform is looked up once, when it spawns.
class TransformSync {
public:
    TransformSync(NetworkRuntime& runtime, SessionManager& session, TrafficLog& traffic)
        : m_Runtime(runtime), m_Session(session), m_Traffic(traffic) {}

    void Track(ReplicatedObject& object);
    void Untrack(NetworkObjectId id) { m_Synced.erase(id); }
    void Clear() { m_Synced.clear(); }
    NetworkTransform* Find(NetworkObjectId id) const;

    // sender: the client a server heard it from; none when a client hears from the server.
    void OnBatch(const net_protocol::TransformBatch& batch, std::optional<ClientId> sender, PeerClock& clock);
    // At every network tick: the owned states that are due and the server's relays.
    void Send();
    // Server: a client's object set off after standing still. Passing it on in the frame it
    // arrives, rather than at the next tick, spares the other players up to a tick of delay.
    bool RelayRestartPending() const { return m_RelayRestarted; }
    // Moves every copy this peer does not own to where its received states put it now.
    void Interpolate();

private:
    struct Synced {
        ReplicatedObject* object = nullptr;
        NetworkTransform* transform = nullptr;
    };

    double TickSeconds() const;

    NetworkRuntime& m_Runtime;
    SessionManager& m_Session;
    TrafficLog& m_Traffic;
    std::map<NetworkObjectId, Synced> m_Synced;
    bool m_RelayRestarted = false;
};

}  // namespace arena
