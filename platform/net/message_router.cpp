/*
 * Takes raw packets to the session, scene, replication, call and transform handlers. Route splits
 * a bundle and passes its messages, or a lone packet, to RouteOne, which reads the kind byte,
 * checks the channel and picks FromClient or FromServer by whether this peer is the server. Those
 * two check what the state of the connection allows, decode the body and call the handler. A
 * message these checks refuse is reported to the traffic log and goes no further, while one from a
 * peer the session does not know is dropped without a report.
 */
#include "platform/net/message_router.h"

#include <string>
#include <utility>

#include "platform/net/payload_reader.h"
#include "platform/net/remote_call_router.h"
#include "platform/net/replication_manager.h"
#include "platform/net/scene_sync.h"
#include "platform/net/session_manager.h"
#include "platform/net/traffic_log.h"
#include "platform/net/transform_sync.h"

namespace arena {

namespace {

using net_protocol::MessageKind;

constexpr const char* kFromServer = "the server";

}  // namespace

void MessageRouter::Route(ENetPeer* from, std::uint8_t channel, std::span<const std::uint8_t> bytes) {
    // An empty packet goes to RouteOne as well, where the failed read of its kind byte reports it
    // as an unknown kind.
    if (bytes.empty() || bytes[0] != static_cast<std::uint8_t>(MessageKind::Bundle)) {
        RouteOne(from, channel, bytes);
        return;
    }
    // The sender has to be known before anything is decoded or charged; the report of a malformed
    // bundle also reads the client id straight through this lookup.
    if (m_Session.IsServer() && m_Session.FindPeer(from) == nullptr) return;
    PayloadReader reader(bytes.subspan(1));
    net_protocol::Bundle bundle;
    // On another channel the decoding is skipped and the bundle stays empty, so nothing extra is
    // charged. A bundle that fails half way keeps the messages read so far, which is why the
    // allowance is charged before decoded is looked at: five messages cost four more, the arrival
    // having paid for one.
    const bool decoded = channel == net_protocol::kReliableChannel && net_protocol::Decode(reader, bundle);
    // Every message a bundle carries counts against a client's allowance as one sent alone would,
    // refused ones included; the bundle itself was counted as it arrived.
    if (m_Session.IsServer() && bundle.messages.size() > 1 && !m_Session.Admit(from, 0, bundle.messages.size() - 1)) {
        return;
    }
    if (!decoded) {
        const std::string fromText = m_Session.IsServer() ? "client " + std::to_string(m_Session.FindPeer(from)->clientId)
                                                          : std::string(kFromServer);
        m_Traffic.Drop(fromText, MessageKind::Bundle,
                       channel == net_protocol::kReliableChannel ? "malformed" : "it came on the wrong channel");
        return;
    }
    // These spans point into the bundle's own storage, which has to live until the loop is done.
    for (const std::span<const std::uint8_t> message : bundle.messages) {
        // A message may end the session or send its sender away; what follows it then goes too.
        if (!m_Session.IsListening() || (m_Session.IsServer() && m_Session.FindPeer(from) == nullptr)) return;
        RouteOne(from, channel, message);
    }
}

void MessageRouter::RouteOne(ENetPeer* from, std::uint8_t channel, std::span<const std::uint8_t> bytes) {
    PayloadReader reader(bytes);
    std::uint8_t kindByte = 0;
    // On a client the sender stays null, and from here on null means the server; on the server an
    // unknown peer ends the routing at once.
    RemotePeer* sender = m_Session.IsServer() ? m_Session.FindPeer(from) : nullptr;
    if (m_Session.IsServer() && sender == nullptr) return;
    const std::string fromText = sender != nullptr ? "client " + std::to_string(sender->clientId) : kFromServer;
    MessageKind kind = MessageKind::Bundle;
    // A bundle inside a bundle is refused as it is read.
    if (!reader.ReadByte(kindByte) || !net_protocol::KindOf(kindByte, kind) || kind == MessageKind::Bundle) {
        m_Traffic.DropUnknownKind(fromText);
        return;
    }
    const bool transformChannel = channel == net_protocol::kTransformChannel;
    // Both directions are checked at once: transforms on another channel and anything else on the
    // transform channel are refused.
    if (transformChannel != (kind == MessageKind::Transforms)) {
        m_Traffic.Drop(fromText, kind, "it came on the wrong channel");
        return;
    }
    if (sender != nullptr) {
        FromClient(*sender, kind, kindByte, reader);
    } else {
        FromServer(kind, kindByte, reader);
    }
}

void MessageRouter::FromClient(RemotePeer& sender, MessageKind kind, std::uint8_t kindByte, PayloadReader& reader) {
    const std::string from = "client " + std::to_string(sender.clientId);
    auto drop = [&](const std::string& reason) { m_Traffic.Drop(from, kind, reason); };
    // The cases below test the state before they decode, so the body of a message that comes at
    // the wrong time is not read.
    const bool synchronised = sender.state == PeerState::Synchronised;
    switch (kind) {
        case MessageKind::ConnectionRequest: {
            net_protocol::ConnectionRequest message;
            if (sender.state != PeerState::AwaitingRequest) return drop("it has asked already");
            if (!net_protocol::Decode(reader, message)) return drop("malformed");
            m_Session.OnConnectionRequest(sender, std::move(message));
            return;
        }
        case MessageKind::LoadComplete: {
            net_protocol::LoadComplete message;
            if (!synchronised) return drop("it is not connected yet");
            if (!net_protocol::Decode(reader, message)) return drop("malformed");
            m_Scenes.OnLoadComplete(sender, message);
            return;
        }
        case MessageKind::RemoteCall: {
            net_protocol::RemoteCall message;
            if (!synchronised) return drop("it is not connected yet");
            if (!net_protocol::Decode(reader, message)) return drop("malformed");
            m_Calls.Dispatch(message, sender.clientId, RemoteCallKind::Server, from);
            return;
        }
        case MessageKind::CodedCall: {
            net_protocol::CodedCall message;
            // The code sits in the low bits of the kind byte, which the reader has passed already,
            // so it must be set before Decode, which refuses a code of 0.
            message.code = kindByte & net_protocol::CodedCall::kMaxCode;
            if (!synchronised) return drop("it is not connected yet");
            if (!net_protocol::Decode(reader, message)) return drop("malformed");
            m_Calls.DispatchCoded(message, sender.clientId, RemoteCallKind::Server, from);
            return;
        }
        case MessageKind::Transforms: {
            net_protocol::TransformBatch message;
            // Transforms that come early have a report of their own, without sender or reason.
            if (!synchronised) return m_Traffic.DropEarlyTransforms();
            if (!net_protocol::Decode(reader, message)) return drop("malformed");
            m_Transforms.OnBatch(message, sender.clientId, sender.clock);
            return;
        }
        default:
            return drop("clients may not send it");
    }
}

void MessageRouter::FromServer(MessageKind kind, std::uint8_t kindByte, PayloadReader& reader) {
    auto drop = [&](const std::string& reason) { m_Traffic.Drop(kFromServer, kind, reason); };
    // Approval stands apart from the switch because it is the one kind taken before this client is
    // approved; the test after it turns the others away.
    if (kind == MessageKind::ConnectionApproved) {
        net_protocol::ConnectionApproved message;
        if (m_Session.IsApproved()) return drop("this client is approved already");
        if (!net_protocol::Decode(reader, message)) return drop("malformed");
        if (message.clientId == kServerClientId) return drop("client id 0 is the server's");
        m_Session.OnApproved(message);
        return;
    }
    if (!m_Session.IsApproved()) {
        if (kind == MessageKind::Transforms) return m_Traffic.DropEarlyTransforms();
        return drop("this client is not approved yet");
    }
    switch (kind) {
        case MessageKind::SceneLoad: {
            net_protocol::SceneLoad message;
            if (!net_protocol::Decode(reader, message)) return drop("malformed");
            m_Scenes.OnSceneLoad(message);
            return;
        }
        case MessageKind::Spawn: {
            net_protocol::SpawnRecord message;
            if (!net_protocol::Decode(reader, message)) return drop("malformed");
            m_Replication.ApplySpawns({message}, false);
            return;
        }
        case MessageKind::Despawn:
        case MessageKind::DespawnKeeping: {
            net_protocol::Despawn message;
            // The body holds just the object id: whether the copy is destroyed comes from the kind
            // itself.
            message.destroy = kind == MessageKind::Despawn;
            if (!net_protocol::Decode(reader, message)) return drop("malformed");
            m_Replication.OnDespawn(message);
            return;
        }
        case MessageKind::Value: {
            net_protocol::ValueUpdate message;
            if (!net_protocol::Decode(reader, message)) return drop("malformed");
            m_Replication.OnValue(message);
            return;
        }
        case MessageKind::RemoteCall: {
            net_protocol::RemoteCall message;
            if (!net_protocol::Decode(reader, message)) return drop("malformed");
            m_Calls.Dispatch(message, kServerClientId, RemoteCallKind::Client, kFromServer);
            return;
        }
        case MessageKind::CodedCall: {
            net_protocol::CodedCall message;
            message.code = kindByte & net_protocol::CodedCall::kMaxCode;
            if (!net_protocol::Decode(reader, message)) return drop("malformed");
            m_Calls.DispatchCoded(message, kServerClientId, RemoteCallKind::Client, kFromServer);
            return;
        }
        case MessageKind::Parent: {
            net_protocol::ParentChange message;
            if (!net_protocol::Decode(reader, message)) return drop("malformed");
            m_Replication.OnParent(message);
            return;
        }
        case MessageKind::Active: {
            net_protocol::ActiveChange message;
            if (!net_protocol::Decode(reader, message)) return drop("malformed");
            m_Replication.OnActive(message);
            return;
        }
        case MessageKind::Transforms: {
            net_protocol::TransformBatch message;
            if (!net_protocol::Decode(reader, message)) return drop("malformed");
            // No client id is passed, since the batch comes from the server, and its times go with
            // the server's clock rather than a client's.
            m_Transforms.OnBatch(message, std::nullopt, m_Session.ServerClock());
            return;
        }
        default:
            return drop("the server may not send it");
    }
}

}  // namespace arena
