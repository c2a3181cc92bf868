#pragma once

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/net/net_ids.h"
#include "platform/net/net_protocol.h"
#include "platform/net/transform_baselines.h"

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
//
// Every batch to a peer is numbered and the peer acknowledges the ones it got in the batches it
// sends back (in an empty one when it has no states to send). An object's entry is a change
// against the newest state of it the peer acknowledged, carried on at the pace it moved from the
// state before it (net_protocol::Predict), and is left out when nothing changed:
// what the peer lost stays in the change until a batch holding it is acknowledged. An object
// without an acknowledged state goes as a keyframe. The server also leaves out the state of an
// object that keeps to the path the client carries its copy on along
// (NetworkTransform::CarriedOn).
class TransformSync {
public:
    TransformSync(NetworkRuntime& runtime, SessionManager& session, TrafficLog& traffic)
        : m_Runtime(runtime), m_Session(session), m_Traffic(traffic) {}

    void Track(ReplicatedObject& object);
    void Untrack(NetworkObjectId id);
    void Clear() {
        m_Synced.clear();
        m_Links.clear();
    }
    NetworkTransform* Find(NetworkObjectId id) const;

    // sender: the client a server heard it from; none when a client hears from the server.
    // The batch's times are put on the sender's clock here, from the batch they count from.
    void OnBatch(net_protocol::TransformBatch& batch, std::optional<ClientId> sender, PeerClock& clock);
    // At every network tick: the owned states that are due and the server's relays. Returns how
    // many states went (acknowledgements alone count none).
    std::size_t Send();
    // Client: one of its own objects moved from the state the server holds. Sent in the frame it
    // happens after a quiet spell, rather than at the next tick, it spares the other players up
    // to a tick of delay.
    bool OwnChangePending() const;
    // Server: a client's object set off after standing still. Passing it on in the frame it
    // arrives, rather than at the next tick, spares the other players up to a tick of delay.
    bool RelayRestartPending() const { return m_RelayRestarted; }
    // Moves every copy this peer does not own to where its received states put it now.
    void Interpolate();

private:
    struct Synced {
        ReplicatedObject* object = nullptr;
        NetworkTransform* transform = nullptr;
        // The object's state at the last tick, and for how many ticks in a row it has not changed.
        net_protocol::TransformEntry lastState;
        int stoodTicks = 0;
    };
    // An object whose state stood this many ticks is at rest.
    static constexpr int kRestTicks = 2;

    const Synced* FindSynced(NetworkObjectId id) const;
    double TickSeconds() const;
    // Drops the links of peers that are gone.
    void PruneLinks();

    NetworkRuntime& m_Runtime;
    SessionManager& m_Session;
    TrafficLog& m_Traffic;
    // By ascending id: walked whole at every tick and frame, so kept in one array.
    std::vector<std::pair<NetworkObjectId, Synced>> m_Synced;
    // By peer: the clients on the server, kServerClientId on a client.
    std::map<ClientId, TransformBaselines> m_Links;
    bool m_RelayRestarted = false;
};

}  // namespace arena
