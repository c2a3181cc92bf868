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
// states batched at the transform tick rate, the server's relay of client owners' states,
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

    void Begin() { m_TickClock = 0.0; }
    // sender: the client a server heard it from; none when a client hears from the server.
    void OnBatch(const net_protocol::TransformBatch& batch, std::optional<ClientId> sender, PeerClock& clock);
    // Once a frame: the tick's batches, or at once the relays of objects that set off.
    void Send();
    // Moves every copy this peer does not own to where its received states put it now.
    void Interpolate();

private:
    struct Synced {
        ReplicatedObject* object = nullptr;
        NetworkTransform* transform = nullptr;
    };

    // restartsOnly: just the relays of client objects that have set off again after standing still.
    void SendBatches(bool restartsOnly);
    double TickSeconds() const;

    NetworkRuntime& m_Runtime;
    SessionManager& m_Session;
    TrafficLog& m_Traffic;
    std::map<NetworkObjectId, Synced> m_Synced;
    double m_TickClock = 0.0;
    bool m_RelayRestarted = false;
};

}  // namespace arena
