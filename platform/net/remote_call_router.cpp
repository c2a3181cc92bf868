/*
 * Carries remote calls between a component and the handler registered for them. A send first
 * passes Outgoing, which checks the call against the engine's table, then the session and
 * ownership checks, and leaves encoded on the reliable channel. A host's call to itself skips the
 * wire and enters Dispatch directly, the same function that a call arriving by code reaches
 * through DispatchCoded. Dispatch repeats the table and ownership checks on the receiving side
 * before it invokes the handler, because what the sender checked was only its own copy of the
 * state.
 */
#include "platform/net/remote_call_router.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/net/net_component.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"
#include "platform/net/replication_manager.h"
#include "platform/net/session_manager.h"
#include "platform/net/traffic_log.h"

namespace arena {

namespace {
using net_protocol::MessageKind;
}

// The short form carries the same object id and payload; only the way the call is named differs.
// Code 0 means the call has none.
std::vector<std::uint8_t> RemoteCallRouter::Encoded(const net_protocol::RemoteCall& call, std::uint8_t code) {
    // A code past what a kind byte holds goes as the message id.
    if (code == 0 || code > net_protocol::CodedCall::kMaxCode) return net_protocol::ToBytes(call);
    return net_protocol::ToBytes(net_protocol::CodedCall{code, call.networkObjectId, call.payload});
}

void RemoteCallRouter::DispatchCoded(const net_protocol::CodedCall& call, ClientId sender, RemoteCallKind expected,
                                     const std::string& from) {
    const std::optional<std::uint32_t> messageId = Table().IdOfCode(call.code);
    if (!messageId) {
        m_Traffic.Drop(from, MessageKind::CodedCall, "unknown call code " + std::to_string(call.code));
        return;
    }
    // From here a coded call is an ordinary one, so both forms meet the same checks in the same
    // order.
    Dispatch(net_protocol::RemoteCall{*messageId, call.networkObjectId, call.payload}, sender, expected, from);
}

RemoteCallTable& RemoteCallRouter::Table() const { return m_Runtime.GetEngine().PerEngine<RemoteCallTable>(); }

// Kind and parameter types must both match the registration. A call registered with an int32
// parameter but sent with a bool stops here, where the log can point at the sending side, instead
// of failing to decode on the receiver.
const RemoteCallTable::Entry* RemoteCallRouter::Outgoing(std::uint32_t messageId, RemoteCallKind kind,
                                                         std::type_index signature) const {
    const RemoteCallTable& table = Table();
    // The call's name is made only for a refusal: every call that goes out passes here.
    const auto call = [&] {
        return (kind == RemoteCallKind::Server ? "Server call " : "Client call ") + table.Describe(messageId);
    };
    const RemoteCallTable::Entry* entry = table.Find(messageId);
    if (entry == nullptr || entry->kind != kind) {
        m_Traffic.GetLog().Error(call() + " is not registered");
        return nullptr;
    }
    if (entry->signature != signature) {
        m_Traffic.GetLog().Error(call() + " was sent with other parameter types than it was registered with");
        return nullptr;
    }
    return entry;
}

void RemoteCallRouter::SendServerRpc(const NetComponent& from, std::uint32_t messageId, std::type_index signature,
                                     const std::vector<std::uint8_t>& payload) {
    if (!m_Session.IsListening()) return;
    // Looked up before the spawn, role and ownership checks, so a wrong registration is logged
    // even where the call would then be given up silently.
    const RemoteCallTable::Entry* entry = Outgoing(messageId, RemoteCallKind::Server, signature);
    if (entry == nullptr) return;
    const ReplicatedObject* object = from.Replicated();
    if (object == nullptr || !object->IsSpawned()) return;
    // A dedicated server is no client: a server call it makes to itself does nothing.
    if (!m_Session.IsClient()) return;
    // Refused here without using the link. The receiving Dispatch checks again against its own
    // record of the owner, which may have changed by the time the call arrives.
    if (entry->requireOwnership && object->OwnerClientId() != m_Session.LocalClientId()) {
        m_Traffic.OwnershipError();
        return;
    }
    if (!m_Session.IsConnectedClient()) return;
    const net_protocol::RemoteCall call{messageId, object->NetworkObjectId(), payload};
    // A host is its own server: the handler runs before this function returns, with the host's
    // client id as sender, and nothing is encoded or counted as traffic.
    if (m_Session.IsHost()) {
        Dispatch(call, m_Session.LocalClientId(), RemoteCallKind::Server,
                 "client " + std::to_string(m_Session.LocalClientId()));
        return;
    }
    const std::vector<std::uint8_t> bytes = Encoded(call, entry->code);
    m_Traffic.CountCall(messageId, bytes.size());
    m_Session.SendToServer(bytes, net_protocol::kReliableChannel);
}

void RemoteCallRouter::SendClientRpc(const NetComponent& from, std::uint32_t messageId, std::type_index signature,
                                     const std::vector<std::uint8_t>& payload, const ClientRpcParams& params) {
    if (!m_Session.IsServer()) return;
    const RemoteCallTable::Entry* entry = Outgoing(messageId, RemoteCallKind::Client, signature);
    if (entry == nullptr) return;
    const ReplicatedObject* object = from.Replicated();
    if (object == nullptr || !object->IsSpawned()) return;

    // A target list that is set but empty sends to nobody; only an unset one means all connected
    // clients.
    const std::vector<ClientId> targets = params.targetClientIds ? *params.targetClientIds : m_Session.ConnectedClientIds();
    std::vector<ClientId> unique;
    for (const ClientId target : targets) {
        // A client listed twice gets the call once, in the place of its first mention: targets 3,
        // 5, 3 become 3, 5.
        if (std::find(unique.begin(), unique.end(), target) == unique.end()) unique.push_back(target);
    }
    const net_protocol::RemoteCall call{messageId, object->NetworkObjectId(), payload};
    // Encoded once, since the same bytes go to each remote target.
    const std::vector<std::uint8_t> bytes = Encoded(call, entry->code);
    bool runHere = false;
    // Remote clients first: the local run may despawn the object, and its despawn must not
    // overtake the call on the wire.
    for (const ClientId target : unique) {
        if (m_Session.IsHost() && target == m_Session.LocalClientId()) {
            // Only noted here, so the host's place in the target list does not matter.
            runHere = true;
            continue;
        }
        RemotePeer* peer = m_Session.FindPeer(target);
        // A target that has left, or has not finished joining, is passed over; the call is not
        // kept for it.
        if (peer != nullptr && peer->state == PeerState::Synchronised) {
            // Counted for each peer sent to: a 12-byte call to three remote clients is counted
            // three times at 12 bytes.
            m_Traffic.CountCall(messageId, bytes.size());
            m_Session.SendToPeer(peer->peer, bytes, net_protocol::kReliableChannel);
        }
    }
    if (runHere) Dispatch(call, kServerClientId, RemoteCallKind::Client, "the server");
}

// Runs one call if it passes, in order, the id, kind, object and ownership checks. The expected
// kind is the direction the caller accepts: Server for a call made by a client, Client for one
// made by the server. The from text serves only the drop records.
void RemoteCallRouter::Dispatch(const net_protocol::RemoteCall& call, ClientId sender, RemoteCallKind expected,
                                const std::string& from) {
    const RemoteCallTable& table = Table();
    const RemoteCallTable::Entry* entry = table.Find(call.messageId);
    if (entry == nullptr) {
        m_Traffic.Drop(from, MessageKind::RemoteCall, "unknown message id " + std::to_string(call.messageId));
        return;
    }
    // Named only for a drop: every call that arrives passes here.
    const auto id = [&] { return table.Describe(call.messageId); };
    // Without this a client could have a handler meant for clients run on the server, since both
    // kinds share one table.
    if (entry->kind != expected) {
        m_Traffic.Drop(from, MessageKind::RemoteCall,
                       "message id " + id() +
                           (expected == RemoteCallKind::Server ? " is a client call, which only the server sends"
                                                               : " is a server call, which only the server runs"));
        return;
    }
    ReplicatedObject* object = m_Replication.FindSpawned(call.networkObjectId);
    if (object == nullptr) {
        // Its sender called before this server's despawn of the object reached it, which a slow
        // link makes common.
        if (m_Session.IsServer() && m_Replication.WasSpawnedHere(call.networkObjectId)) {
            ++m_Traffic.Counts().callsForDespawnedObjects;
            return;
        }
        m_Traffic.Drop(from, MessageKind::RemoteCall, "unknown object " + std::to_string(call.networkObjectId));
        return;
    }
    // The sender is compared with the owner known on this side: client 2 calling on an object
    // owned by client 3 stops here. Client calls carry no ownership rule.
    if (expected == RemoteCallKind::Server && entry->requireOwnership && object->OwnerClientId() != sender) {
        m_Traffic.DropForOwnership();
        return;
    }
    PayloadReader reader(call.payload);
    // The handler may despawn or destroy the object, so nothing after this line touches it; the
    // drop texts use only the call and the table.
    const RemoteCallResult result = entry->invoke(object->Object(), reader, RemoteCallContext{sender});
    if (result == RemoteCallResult::MissingComponent) {
        m_Traffic.Drop(from, MessageKind::RemoteCall,
                       "object " + std::to_string(call.networkObjectId) + " has no component for message id " + id());
    } else if (result == RemoteCallResult::BadPayload) {
        m_Traffic.Drop(from, MessageKind::RemoteCall,
                       "the payload of message id " + id() + " does not match its parameters");
    }
}

}  // namespace arena
