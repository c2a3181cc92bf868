#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/net/connection_approval.h"
#include "platform/net/net_ids.h"
#include "platform/net/net_protocol.h"
#include "platform/net/network_client.h"
#include "platform/net/peer_clock.h"
#include "platform/net/player_names.h"
#include "platform/net/remote_peer.h"

namespace arena {

class NetworkRuntime;
class ReplicatedObject;
class ReplicationManager;
class SceneSync;
class TrafficLog;

enum class SessionMode { Off, Server, Host, Client };

// Why a client's last session ended, as far as it can tell.
enum class SessionEndCause {
    None,
    // This peer asked for it.
    Left,
    // No answer from the address: nothing listens there, or it cannot be reached.
    Unreachable,
    // The server stopped answering during the session.
    TimedOut,
    ServerClosed,
    VersionMismatch,
    NotApproved,
    ServerFull,
    // The address names no host.
    Unresolved,
    // The server's operator sent this client away.
    Kicked,
    // The server sent this client away for sending far more than a game does.
    Flooded,
};

struct SessionEnd {
    SessionEndCause cause = SessionEndCause::None;
    // VersionMismatch: the server's protocol version; ServerFull: the most players it takes.
    std::uint32_t detail = 0;
};

// Who takes part in the session and how a message reaches them: the mode and the local client,
// the server's remote peers from their connection through approval (or refusal) to their
// departure, and the connected clients in their fixed order.
class SessionManager {
public:
    // Server: a connection must send its request within kRequestSeconds and be approved within
    // kApprovalSeconds of connecting, or it is sent away.
    static constexpr double kRequestSeconds = 3.0;
    static constexpr double kApprovalSeconds = 10.0;
    // A connection this young is never dropped for the limits of silent ones: it may be a client
    // whose request is on its way.
    static constexpr double kHalfOpenGraceSeconds = 0.5;
    // Client: gives up on an approval that has not come this long after the connection stood.
    static constexpr double kApprovalWaitSeconds = 5.0;
    // Server: what a client may send; a player's game sends some 50 messages and a few KB a second.
    // The byte burst takes one message of the largest size the transport lets through.
    static constexpr double kMessagesPerSecond = 400.0;
    static constexpr double kMessageBurst = 1000.0;
    static constexpr double kBytesPerSecond = 256.0 * 1024.0;
    static constexpr double kByteBurst = 2.0 * 1024.0 * 1024.0;

    SessionManager(NetworkRuntime& runtime, TrafficLog& traffic, ReplicationManager& replication, SceneSync& scenes)
        : m_Runtime(runtime), m_Traffic(traffic), m_Replication(replication), m_Scenes(scenes) {}

    SessionMode Mode() const { return m_Mode; }
    bool IsServer() const { return m_Mode == SessionMode::Server || m_Mode == SessionMode::Host; }
    bool IsClient() const { return m_Mode == SessionMode::Client || m_Mode == SessionMode::Host; }
    bool IsHost() const { return m_Mode == SessionMode::Host; }
    bool IsListening() const { return m_Mode != SessionMode::Off; }
    bool IsApproved() const { return m_Approved; }
    bool IsConnectedClient() const {
        return m_Mode == SessionMode::Host || (m_Mode == SessionMode::Client && m_Approved);
    }
    ClientId LocalClientId() const { return m_LocalClientId; }

    void Begin(SessionMode mode);
    // The mode goes first, so what runs while the objects are despawned sees no session; the
    // peers and clients go after, with Forget.
    void Close() { m_Mode = SessionMode::Off; }
    void Forget();

    const std::vector<NetworkClient>& ConnectedClients() const { return m_ConnectedClients; }
    std::vector<ClientId> ConnectedClientIds() const;
    const NetworkClient* LocalClient() const;
    void SetPlayerObject(ClientId owner, ReplicatedObject& object);
    // Server: the name given to an approved client (empty for one that is not).
    std::string PlayerNameOf(ClientId clientId) const { return m_Names.Find(clientId); }
    std::optional<std::uint32_t> RoundTripMs(ClientId clientId) const;
    // Server: a remote client's address and port; empty for the host's own or an unknown id.
    std::string AddressOf(ClientId clientId) const;
    // Server: lets a remote client go at once, telling it that it was sent away; false for an
    // id that names no remote client.
    bool Kick(ClientId clientId);

    std::map<ClientId, RemotePeer>& Peers() { return m_Peers; }
    RemotePeer* FindPeer(ENetPeer* peer);
    RemotePeer* FindPeer(ClientId clientId);
    PeerClock& ServerClock() { return m_ServerClock; }
    void SendToPeer(ENetPeer* peer, const std::vector<std::uint8_t>& bytes, std::uint8_t channel);
    // Reliably to every approved remote client.
    void SendToClients(const std::vector<std::uint8_t>& bytes);
    void SendToServer(const std::vector<std::uint8_t>& bytes, std::uint8_t channel);
    void ConfigurePeer(ENetPeer* peer) const;

    // Server.
    void OnPeerConnected(ENetPeer* peer, std::uint32_t data);
    // Charges messages totalling size bytes from this ENet peer to its allowance; false when the
    // peer has spent it and was sent away for it.
    bool Admit(ENetPeer* peer, std::size_t size, std::size_t messages = 1);
    // Sends away the connections whose request or approval is overdue.
    void DropOverdueJoins();
    void OnPeerDisconnected(ENetPeer* peer);
    void OnConnectionRequest(RemotePeer& sender, net_protocol::ConnectionRequest message);
    void DecideApproval(ClientId clientId, RemotePeer* peer, const ConnectionApprovalRequest& request);
    void ResolvePendingApproval(ClientId clientId, const ConnectionApprovalResponse& response);

    // Client.
    void OnConnectedToServer(ENetPeer* peer);
    void OnApproved(const net_protocol::ConnectionApproved& message);
    // True once the connection has stood kApprovalWaitSeconds without the server's approval.
    bool ApprovalOverdue() const;
    // Writes why the server went away and returns it; the runtime ends the session.
    SessionEnd LogServerDisconnect(ENetPeer* peer, std::uint32_t data) const;

private:
    void Approve(ClientId clientId, RemotePeer* peer, const ConnectionApprovalResponse& response,
                 const std::string& playerName);
    void CreateCharacter(ClientId clientId, const ConnectionApprovalResponse& response);
    void RemoveClient(ClientId clientId);
    // Lets a remote peer go with the reason: at once (its ENet slot free now), or after its
    // notice is acknowledged.
    void SendAway(ClientId clientId, net_protocol::DisconnectReason reason, bool now);
    // Past the transport's limits of connections that have not sent their request, from one
    // address and in all, the oldest go.
    void DropExcessHalfOpen(double now);
    // Remote peers that have sent their request: the ones that take a player's place.
    std::size_t JoiningOrJoined() const;
    // Refuses the peer as ServerFull when every place is taken; true when it did.
    bool RefuseIfFull(ENetPeer* peer);
    double Now() const;
    std::uint32_t DisconnectData(net_protocol::DisconnectReason reason) const;
    void Refuse(ENetPeer* peer, net_protocol::DisconnectReason reason, std::uint32_t detail, const std::string& why);

    NetworkRuntime& m_Runtime;
    TrafficLog& m_Traffic;
    ReplicationManager& m_Replication;
    SceneSync& m_Scenes;
    SessionMode m_Mode = SessionMode::Off;
    bool m_Approved = false;
    bool m_EverConnected = false;
    double m_ConnectedAt = 0.0;
    ClientId m_LocalClientId = kServerClientId;
    ClientId m_NextClientId = 1;
    std::vector<NetworkClient> m_ConnectedClients;
    std::map<ClientId, RemotePeer> m_Peers;
    std::optional<ConnectionApprovalRequest> m_HostPendingRequest;
    PeerClock m_ServerClock;
    PlayerNames m_Names;
};

}  // namespace arena
