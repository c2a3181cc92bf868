#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <enet/enet.h>

#include "platform/core/component.h"

namespace arena {

constexpr std::uint16_t kDefaultGamePort = 7777;

// Where a client connects to and where a server listens. An empty listen address means the
// server listens on the connect address.
struct ConnectionData {
    std::string address = "127.0.0.1";
    std::uint16_t port = kDefaultGamePort;
    std::string serverListenAddress;
};

// The UDP transport of the network root object: its connection data and the ENet host of a
// running session. The runtime drives the host; this class only opens and closes it.
class UdpTransport : public Component {
public:
    // ENet reserves a whole message as soon as its first fragment arrives; this caps what one
    // datagram from a stranger can make us allocate (a late joiner's snapshot of a full level
    // is well under 100 KB).
    static constexpr std::size_t kMaxMessageBytes = 1 << 20;
    // The longest wait before a lost reliable message is sent again is the link's own
    // retransmission timeout, or this when that is shorter.
    static constexpr enet_uint32 kRetransmitFloorMs = 200;
    // The longest a peer holds the acknowledgements of what it got before its tick sends them: a
    // tick at 20 Hz, with some margin. A message is not sent again before its round trip and this
    // have passed.
    static constexpr enet_uint32 kAcknowledgementHoldMs = 60;

    // Slots a server keeps beyond maxConnections, so a client over the limit can be told so.
    static constexpr std::size_t kRefusalSlots = 4;
    // Connections that have not sent their request yet, in all and from one address: the session
    // sends the oldest away past these, and one slot more is kept, so a newcomer always finds one.
    static constexpr std::size_t kHalfOpenSlots = 16;
    static constexpr std::size_t kHalfOpenPerAddress = 8;
    // ENet keeps this much of a peer's incoming data waiting for delivery at most (its default is
    // 32 MB a peer); room for one message of the largest size while the next arrives.
    static constexpr std::size_t kMaxWaitingBytes = 2 * kMaxMessageBytes;

    ConnectionData connectionData;
    // The most clients a server takes.
    std::size_t maxConnections = 16;

    void SetConnectionData(std::string address, std::uint16_t port, std::string listenAddress = {});

    // Both return false with a reason in error; the host is then closed.
    bool Listen(std::size_t channelCount, std::string& error);
    // unresolved, when given, tells whether the failure was an address that names no host.
    bool Connect(std::size_t channelCount, std::uint32_t connectData, std::string& error, bool* unresolved = nullptr);
    // Sends what is queued unless discarded, tells every peer the reason, and closes.
    void Close(std::uint32_t disconnectData, bool discardQueued);
    // ENet doubles a reliable message's retransmission timeout at every loss, so on a lossy link a
    // message lost a few times running waits seconds for its next try while everything behind it
    // on its channel waits too (10% loss, 100 ms each way: stalls of 4-10 s every two minutes).
    // Called every frame, this keeps the waits at the round trip's timeout instead, which bounds
    // such a stall to about a second; and makes a message's first wait long enough for the
    // acknowledgement the other side holds until its tick. A vanished peer is then given up by the peer timeout's
    // ceiling, which must be set as short as the timeout wanted.
    void LimitRetransmitTimeouts();
    // enet_host_service with no wait that reads what has arrived but holds back, for the next
    // Flush, every queued message, the acknowledgements of what arrived and the pings of connected
    // peers, so a tick's traffic goes to each peer as one datagram when it fits. What still goes at
    // once: handshakes and a lost reliable message again once its timeout passes. What it read
    // waits for NextEvent.
    void ServiceHoldingQueued();
    // The next event of what services read, taken without a look at the socket; false when none waits.
    bool NextEvent(ENetEvent& event);
    // Queues a message for a connected peer. One for the transform channel goes to ENet at once;
    // reliable ones wait for Flush, which packs those due for one peer into bundles, in order.
    void Send(ENetPeer* peer, std::uint8_t channel, std::span<const std::uint8_t> bytes);
    // Whether any peer has messages, acknowledgements or a ping waiting for Flush.
    bool HasQueued() const;
    // Sends everything queued, held back included.
    void Flush();
    // ENet packets made for reliable messages (bundles and messages sent alone), and the messages
    // packed into bundles, since this transport was made.
    std::uint64_t ReliablePacketsSent() const { return m_ReliablePackets; }
    std::uint64_t BundledMessagesSent() const { return m_BundledMessages; }

    // The ENet host a server opens: its peers and the most of them one address may hold.
    std::size_t ServerPeerSlots() const { return maxConnections + kRefusalSlots + kHalfOpenSlots + 1; }
    std::size_t SlotsPerAddress() const { return maxConnections + kRefusalSlots + kHalfOpenPerAddress + 1; }

    ENetHost* Host() const { return m_Host; }
    ENetPeer* ServerPeer() const { return m_ServerPeer; }
    bool IsOpen() const { return m_Host != nullptr; }
    // The port the host is bound to (the real one when 0 was asked for).
    std::uint16_t BoundPort() const;
    // A listening host that no peer is connected to, nor on its way to be.
    bool IsUnattended() const;
    // Waits until a datagram arrives, a signal comes or the timeout passes.
    void WaitForIncoming(std::chrono::milliseconds timeout) const;
    static std::string Describe(const ENetAddress& address);

    void OnDestroyed() override { Close(0, true); }

private:
    // The host's socket is not handed on to child processes (bot clients), so it never keeps
    // the port busy after this process goes; false, with the host closed, when that failed.
    bool Configure(std::string& error);
    // One peer's queued messages and acknowledgements while held back, which connection they
    // belong to, and its ping interval, which is set out of reach meanwhile.
    struct HeldQueue {
        ENetList outgoingCommands;
        ENetList acknowledgements;
        enet_uint32 connectId = 0;
        enet_uint32 pingInterval = 0;
        bool connected = false;
    };
    // ENet acknowledges what a service call reads in the same call. A marker datagram this
    // transport sends its own socket before the call is read after everything that had arrived:
    // on it, the acknowledgements queued so far are taken aside until the tick.
    bool OpenMarker();
    void SendMarker();
    static int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent* event);
    void HoldAcknowledgements();

    // One peer's reliable messages waiting for Flush, and which connection and channel they are for.
    struct Outbox {
        enet_uint32 connectId = 0;
        std::uint8_t channel = 0;
        std::vector<std::vector<std::uint8_t>> messages;
    };
    // Hands a peer's waiting messages to ENet: as many as fit in each bundle, one alone as itself.
    void Pack(ENetPeer& peer, Outbox& outbox);
    void SendPacket(ENetPeer& peer, std::uint8_t channel, std::span<const std::uint8_t> bytes);
    void ClearOutboxes();

    ENetHost* m_Host = nullptr;
    std::vector<HeldQueue> m_Held;
    std::vector<Outbox> m_Outboxes;
    ENetSocket m_Marker = ENET_SOCKET_NULL;
    ENetAddress m_MarkerFrom{};
    ENetAddress m_MarkerTo{};
    bool m_MarkerOnItsWay = false;
    enet_uint32 m_MarkerSentAt = 0;
    ENetInterceptCallback m_OtherIntercept = nullptr;
    std::uint64_t m_ReliablePackets = 0;
    std::uint64_t m_BundledMessages = 0;
    ENetPeer* m_ServerPeer = nullptr;
};

}  // namespace arena
