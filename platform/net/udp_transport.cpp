#include "platform/net/udp_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include <enet/time.h>

#include "platform/net/net_protocol.h"

namespace arena {

namespace {

bool Resolve(const std::string& text, std::uint16_t port, ENetAddress& out, std::string& error) {
    out.port = port;
    if (text.empty() || text == "0.0.0.0") {
        out.host = ENET_HOST_ANY;
        return true;
    }
    if (enet_address_set_host_ip(&out, text.c_str()) == 0) return true;
    if (enet_address_set_host(&out, text.c_str()) == 0) return true;
    error = "cannot resolve address '" + text + "'";
    return false;
}

// Moves every node of list to just before position (ENet's lists are circular, with a sentinel).
void MoveAll(ENetList& list, ENetListIterator position) {
    if (!enet_list_empty(&list)) enet_list_move(position, enet_list_front(&list), enet_list_back(&list));
}

// Frees held messages whose peer was reset meanwhile, as ENet frees a reset peer's own.
void Discard(ENetList& outgoingCommands) {
    while (!enet_list_empty(&outgoingCommands)) {
        auto* command = static_cast<ENetOutgoingCommand*>(enet_list_remove(enet_list_begin(&outgoingCommands)));
        if (command->packet != nullptr && --command->packet->referenceCount == 0) enet_packet_destroy(command->packet);
        enet_free(command);
    }
}

void DiscardAcknowledgements(ENetList& acknowledgements) {
    while (!enet_list_empty(&acknowledgements)) enet_free(enet_list_remove(enet_list_begin(&acknowledgements)));
}

constexpr std::uint8_t kMarker[] = {'a', 'r', 'e', 'n', 'a', 'm', 'r', 'k'};
// A marker lost on its way (a full receive buffer) is given up after this.
constexpr enet_uint32 kMarkerPatienceMs = 1000;

// ENet hands a compressor each command of a datagram as a buffer of its own, a message's bytes in
// the buffer after its command.
bool CarriesMessages(const ENetBuffer* buffers, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (buffers[i].dataLength == 0) continue;
        switch (static_cast<const enet_uint8*>(buffers[i].data)[0] & ENET_PROTOCOL_COMMAND_MASK) {
            case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
            case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
            case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: return true;
            default: break;
        }
    }
    return false;
}

// ENet's range coder on the datagrams that carry messages, which only a peer of this protocol
// gets; handshakes, acknowledgements, pings and goodbyes stay plain ENet, so a peer of another
// version (or none of ours) still reads why it is let go.
size_t ENET_CALLBACK CompressMessages(void* context, const ENetBuffer* buffers, size_t count, size_t inLimit,
                                      enet_uint8* out, size_t outLimit) {
    if (!CarriesMessages(buffers, count)) return 0;
    return enet_range_coder_compress(context, buffers, count, inLimit, out, outLimit);
}

// The transport whose service call is running, for ENet's intercept callback, which has no
// context of its own.
thread_local UdpTransport* t_Servicing = nullptr;

}  // namespace

void UdpTransport::SetConnectionData(std::string address, std::uint16_t port, std::string listenAddress) {
    connectionData.address = std::move(address);
    connectionData.port = port;
    connectionData.serverListenAddress = std::move(listenAddress);
}

bool UdpTransport::Listen(std::size_t channelCount, std::string& error) {
    Close(0, true);
    if (enet_initialize() != 0) {
        error = "ENet could not be initialised";
        return false;
    }
    const std::string& bindText =
        connectionData.serverListenAddress.empty() ? connectionData.address : connectionData.serverListenAddress;
    ENetAddress address{};
    if (!Resolve(bindText, connectionData.port, address, error)) return false;
    m_Host = enet_host_create(&address, ServerPeerSlots(), channelCount, 0, 0);
    if (m_Host == nullptr) {
        error = "cannot listen on " + Describe(address);
        return false;
    }
    m_Host->duplicatePeers = SlotsPerAddress();
    return Configure(error);
}

bool UdpTransport::Connect(std::size_t channelCount, std::uint32_t connectData, std::string& error, bool* unresolved) {
    Close(0, true);
    if (enet_initialize() != 0) {
        error = "ENet could not be initialised";
        return false;
    }
    ENetAddress address{};
    if (connectionData.address.empty()) {
        error = "no server address";
        return false;
    }
    if (!Resolve(connectionData.address, connectionData.port, address, error)) {
        if (unresolved != nullptr) *unresolved = true;
        return false;
    }
    if (address.host == ENET_HOST_ANY || connectionData.port == 0) {
        error = "cannot connect to " + Describe(address);
        return false;
    }
    m_Host = enet_host_create(nullptr, 1, channelCount, 0, 0);
    if (m_Host == nullptr) {
        error = "cannot open a UDP socket";
        return false;
    }
    if (!Configure(error)) return false;
    m_ServerPeer = enet_host_connect(m_Host, &address, channelCount, connectData);
    if (m_ServerPeer == nullptr) {
        error = "cannot connect to " + Describe(address);
        Close(0, true);
        return false;
    }
    return true;
}

bool UdpTransport::Configure(std::string& error) {
    m_Host->maximumPacketSize = kMaxMessageBytes;
    m_Host->maximumWaitingData = kMaxWaitingBytes;
    const ENetCompressor compressor{enet_range_coder_create(), &CompressMessages, &enet_range_coder_decompress,
                                    &enet_range_coder_destroy};
    if (compressor.context == nullptr) {
        error = "cannot set up ENet's range coder";
        Close(0, true);
        return false;
    }
    enet_host_compress(m_Host, &compressor);
    const int flags = fcntl(m_Host->socket, F_GETFD);
    if (flags < 0 || fcntl(m_Host->socket, F_SETFD, flags | FD_CLOEXEC) != 0) {
        error = "cannot keep the UDP socket from child processes";
        Close(0, true);
        return false;
    }
    // Without its marker the transport still works; acknowledgements then leave as ENet sends them.
    OpenMarker();
    return true;
}

bool UdpTransport::OpenMarker() {
    m_Marker = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (m_Marker == ENET_SOCKET_NULL) return false;
    ENetAddress loopback{};
    enet_address_set_host_ip(&loopback, "127.0.0.1");
    m_MarkerFrom = loopback;
    m_MarkerFrom.port = 0;
    const int flags = fcntl(m_Marker, F_GETFD);
    if (flags < 0 || fcntl(m_Marker, F_SETFD, flags | FD_CLOEXEC) != 0 || enet_socket_bind(m_Marker, &m_MarkerFrom) != 0 ||
        enet_socket_get_address(m_Marker, &m_MarkerFrom) != 0 ||
        enet_socket_set_option(m_Marker, ENET_SOCKOPT_NONBLOCK, 1) != 0) {
        enet_socket_destroy(m_Marker);
        m_Marker = ENET_SOCKET_NULL;
        return false;
    }
    m_MarkerTo = {};
    m_MarkerOnItsWay = false;
    return true;
}

void UdpTransport::SendMarker() {
    if (m_Marker == ENET_SOCKET_NULL) return;
    // A client's socket gets its port from its first datagram.
    if (m_MarkerTo.port == 0) {
        if (enet_socket_get_address(m_Host->socket, &m_MarkerTo) != 0 || m_MarkerTo.port == 0) return;
        if (m_MarkerTo.host == ENET_HOST_ANY) enet_address_set_host_ip(&m_MarkerTo, "127.0.0.1");
    }
    const enet_uint32 now = enet_time_get();
    if (m_MarkerOnItsWay && ENET_TIME_DIFFERENCE(now, m_MarkerSentAt) < kMarkerPatienceMs) return;
    ENetBuffer buffer{};
    buffer.data = const_cast<std::uint8_t*>(kMarker);
    buffer.dataLength = sizeof kMarker;
    if (enet_socket_send(m_Marker, &m_MarkerTo, &buffer, 1) > 0) {
        m_MarkerOnItsWay = true;
        m_MarkerSentAt = now;
    }
}

int ENET_CALLBACK UdpTransport::Intercept(ENetHost* host, ENetEvent* event) {
    UdpTransport* self = t_Servicing;
    if (self == nullptr || host != self->m_Host) return 0;
    if (host->receivedAddress.host != self->m_MarkerFrom.host || host->receivedAddress.port != self->m_MarkerFrom.port ||
        host->receivedDataLength != sizeof kMarker || std::memcmp(host->receivedData, kMarker, sizeof kMarker) != 0) {
        return self->m_OtherIntercept != nullptr ? self->m_OtherIntercept(host, event) : 0;
    }
    // The marker is no traffic of the session's.
    host->totalReceivedData -= sizeof kMarker;
    --host->totalReceivedPackets;
    self->m_MarkerOnItsWay = false;
    self->HoldAcknowledgements();
    return 1;
}

void UdpTransport::HoldAcknowledgements() {
    for (std::size_t i = 0; i < m_Host->peerCount && i < m_Held.size(); ++i) {
        ENetPeer& peer = m_Host->peers[i];
        HeldQueue& held = m_Held[i];
        if (!held.connected || peer.state != ENET_PEER_STATE_CONNECTED || peer.connectID != held.connectId) continue;
        MoveAll(peer.acknowledgements, enet_list_end(&held.acknowledgements));
    }
}

void UdpTransport::Close(std::uint32_t disconnectData, bool discardQueued) {
    if (m_Host == nullptr) return;
    if (!discardQueued) Flush();
    for (std::size_t i = 0; i < m_Host->peerCount; ++i) {
        ENetPeer& peer = m_Host->peers[i];
        if (peer.state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect(&peer, disconnectData);
    }
    // The disconnect notices go out now; a peer that misses one notices by its timeout.
    enet_host_flush(m_Host);
    ClearOutboxes();
    enet_host_destroy(m_Host);
    if (m_Marker != ENET_SOCKET_NULL) enet_socket_destroy(m_Marker);
    m_Marker = ENET_SOCKET_NULL;
    m_Host = nullptr;
    m_ServerPeer = nullptr;
}

void UdpTransport::LimitRetransmitTimeouts() {
    if (m_Host == nullptr) return;
    for (std::size_t i = 0; i < m_Host->peerCount; ++i) {
        ENetPeer& peer = m_Host->peers[i];
        if (peer.state == ENET_PEER_STATE_DISCONNECTED) continue;
        // ENet's first timeout of every message is the round trip with four deviations of margin;
        // the other side's acknowledgement may wait for its tick on top of that.
        const enet_uint32 first = peer.roundTripTime + 4 * peer.roundTripTimeVariance + kAcknowledgementHoldMs;
        const enet_uint32 limit = std::max(kRetransmitFloorMs, first);
        for (ENetListIterator node = enet_list_begin(&peer.sentReliableCommands);
             node != enet_list_end(&peer.sentReliableCommands); node = enet_list_next(node)) {
            auto* command = reinterpret_cast<ENetOutgoingCommand*>(node);
            if (command->sendAttempts == 1) command->roundTripTimeout = std::max(command->roundTripTimeout, first);
            command->roundTripTimeout = std::min(command->roundTripTimeout, limit);
        }
    }
}

void UdpTransport::ServiceHoldingQueued() {
    if (m_Host == nullptr) return;
    m_Held.resize(m_Host->peerCount);
    bool anyConnected = false;
    for (std::size_t i = 0; i < m_Host->peerCount; ++i) {
        ENetPeer& peer = m_Host->peers[i];
        HeldQueue& held = m_Held[i];
        enet_list_clear(&held.outgoingCommands);
        enet_list_clear(&held.acknowledgements);
        held.connectId = peer.connectID;
        held.connected = peer.state == ENET_PEER_STATE_CONNECTED;
        if (peer.state == ENET_PEER_STATE_DISCONNECTED) continue;
        MoveAll(peer.outgoingCommands, enet_list_end(&held.outgoingCommands));
        // Handshakes and goodbyes keep ENet's pace; a standing connection's answers wait for the tick.
        if (!held.connected) continue;
        anyConnected = true;
        MoveAll(peer.acknowledgements, enet_list_end(&held.acknowledgements));
        held.pingInterval = peer.pingInterval;
        peer.pingInterval = std::numeric_limits<enet_uint32>::max();
    }
    if (anyConnected) SendMarker();
    // One set on the host by someone else still sees every other datagram.
    m_OtherIntercept = m_Host->intercept;
    t_Servicing = this;
    m_Host->intercept = &UdpTransport::Intercept;
    // Without an event to fill, ENet reads everything in one pass and queues what happened.
    enet_host_service(m_Host, nullptr, 0);
    t_Servicing = nullptr;
    m_Host->intercept = m_OtherIntercept;
    for (std::size_t i = 0; i < m_Host->peerCount; ++i) {
        ENetPeer& peer = m_Host->peers[i];
        HeldQueue& held = m_Held[i];
        if (peer.state == ENET_PEER_STATE_DISCONNECTED || peer.connectID != held.connectId) {
            Discard(held.outgoingCommands);
            DiscardAcknowledgements(held.acknowledgements);
            continue;
        }
        if (held.connected) peer.pingInterval = held.pingInterval;
        // Ahead of what ENet queued meanwhile, as they were queued first.
        MoveAll(held.outgoingCommands, enet_list_begin(&peer.outgoingCommands));
        MoveAll(held.acknowledgements, enet_list_begin(&peer.acknowledgements));
    }
}

bool UdpTransport::NextEvent(ENetEvent& event) { return m_Host != nullptr && enet_host_check_events(m_Host, &event) > 0; }

void UdpTransport::Send(ENetPeer* peer, std::uint8_t channel, std::span<const std::uint8_t> bytes) {
    if (m_Host == nullptr || peer == nullptr || peer->state != ENET_PEER_STATE_CONNECTED) return;
    if (channel != net_protocol::kReliableChannel) {
        SendPacket(*peer, channel, bytes);
        return;
    }
    const auto index = static_cast<std::size_t>(peer - m_Host->peers);
    if (m_Outboxes.size() < m_Host->peerCount) m_Outboxes.resize(m_Host->peerCount);
    Outbox& outbox = m_Outboxes[index];
    // A message for another channel or connection closes what waits, so each channel keeps its order.
    if (!outbox.messages.empty() && (outbox.connectId != peer->connectID || outbox.channel != channel)) {
        Pack(*peer, outbox);
    }
    outbox.connectId = peer->connectID;
    outbox.channel = channel;
    outbox.messages.emplace_back(bytes.begin(), bytes.end());
}

void UdpTransport::SendPacket(ENetPeer& peer, std::uint8_t channel, std::span<const std::uint8_t> bytes) {
    const bool reliable = channel == net_protocol::kReliableChannel;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet != nullptr && enet_peer_send(&peer, channel, packet) != 0) enet_packet_destroy(packet);
}

void UdpTransport::Pack(ENetPeer& peer, Outbox& outbox) {
    // Messages of a connection that has ended meanwhile go with it, as ENet's own queue does.
    if (peer.state != ENET_PEER_STATE_CONNECTED || peer.connectID != outbox.connectId) {
        outbox.messages.clear();
        return;
    }
    net_protocol::Bundle bundle;
    std::size_t bundleBytes = 1;
    auto sendBundle = [&] {
        if (bundle.messages.size() == 1) {
            SendPacket(peer, outbox.channel, bundle.messages.front());
        } else if (!bundle.messages.empty()) {
            SendPacket(peer, outbox.channel, net_protocol::ToBytes(bundle));
            m_BundledMessages += bundle.messages.size();
        }
        if (!bundle.messages.empty()) ++m_ReliablePackets;
        bundle.messages.clear();
        bundleBytes = 1;
    };
    for (const std::vector<std::uint8_t>& message : outbox.messages) {
        const std::size_t entry = net_protocol::Bundle::EntrySize(message);
        if (bundleBytes + entry > net_protocol::Bundle::kMaxBytes ||
            bundle.messages.size() == net_protocol::Bundle::kMaxMessages) {
            sendBundle();
        }
        bundle.messages.emplace_back(message);
        bundleBytes += entry;
        // One too big for a bundle goes alone, in its place.
        if (bundleBytes > net_protocol::Bundle::kMaxBytes) sendBundle();
    }
    sendBundle();
    outbox.messages.clear();
}

void UdpTransport::ClearOutboxes() { m_Outboxes.clear(); }

bool UdpTransport::HasQueued() const {
    if (m_Host == nullptr) return false;
    for (const Outbox& outbox : m_Outboxes) {
        if (!outbox.messages.empty()) return true;
    }
    const enet_uint32 now = enet_time_get();
    for (std::size_t i = 0; i < m_Host->peerCount; ++i) {
        ENetPeer& peer = m_Host->peers[i];
        if (peer.state == ENET_PEER_STATE_DISCONNECTED) continue;
        if (!enet_list_empty(&peer.outgoingCommands) || !enet_list_empty(&peer.acknowledgements)) return true;
        // ENet pings a quiet peer, which keeps the link known to be alive both ways.
        if (peer.state == ENET_PEER_STATE_CONNECTED && enet_list_empty(&peer.sentReliableCommands) &&
            ENET_TIME_DIFFERENCE(now, peer.lastReceiveTime) >= peer.pingInterval) {
            return true;
        }
    }
    return false;
}

void UdpTransport::Flush() {
    if (m_Host == nullptr) return;
    for (std::size_t i = 0; i < m_Outboxes.size() && i < m_Host->peerCount; ++i) {
        if (!m_Outboxes[i].messages.empty()) Pack(m_Host->peers[i], m_Outboxes[i]);
    }
    enet_host_flush(m_Host);
}

bool UdpTransport::IsUnattended() const {
    if (m_Host == nullptr || m_ServerPeer != nullptr) return false;
    for (std::size_t i = 0; i < m_Host->peerCount; ++i) {
        if (m_Host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) return false;
    }
    return true;
}

void UdpTransport::WaitForIncoming(std::chrono::milliseconds timeout) const {
    if (m_Host == nullptr) return;
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
    enet_socket_wait(m_Host->socket, &condition, static_cast<enet_uint32>(timeout.count()));
}

std::uint16_t UdpTransport::BoundPort() const { return m_Host != nullptr ? m_Host->address.port : 0; }

std::string UdpTransport::Describe(const ENetAddress& address) {
    char text[64] = "?";
    enet_address_get_host_ip(&address, text, sizeof text);
    return std::string(text) + ":" + std::to_string(address.port);
}

}  // namespace arena
