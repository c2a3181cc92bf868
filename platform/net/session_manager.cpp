/*
 * Tracks who takes part in a session and moves each remote connection through it. On the server
 * OnPeerConnected opens a record, OnConnectionRequest and DecideApproval judge the request,
 * Approve turns the peer into a client, and RemoveClient undoes that when it leaves or is sent
 * away. m_Peers holds remote connections at every stage, while m_ConnectedClients holds approved
 * clients alone, so a host's own client has an entry there but no peer record. On a client the
 * class sends the request, takes the answer and turns a disconnect into a SessionEnd. Begin opens
 * a session and Forget clears up after it.
 */
#include "platform/net/session_manager.h"

#include <algorithm>
#include <chrono>

#include <enet/enet.h>

#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"
#include "platform/net/replication_manager.h"
#include "platform/net/scene_sync.h"
#include "platform/net/traffic_log.h"
#include "platform/net/udp_transport.h"

namespace arena {

namespace {

using net_protocol::DisconnectReason;

std::string Describe(ClientId clientId) { return "client " + std::to_string(clientId); }

}  // namespace

// Leaves the peer and client lists alone, since Forget empties them at the end of a session.
void SessionManager::Begin(SessionMode mode) {
    m_Mode = mode;
    m_LocalClientId = kServerClientId;
    if (mode == SessionMode::Client) {
        m_Approved = false;
        // LogServerDisconnect tells an unreachable server from a lost one by this flag, so one
        // left over from an earlier session would give the wrong cause.
        m_EverConnected = false;
        m_ServerClock = {};
    } else {
        // Ids are handed out upwards from here and not reused within the session;
        // DropExcessHalfOpen reads age from that order.
        m_NextClientId = 1;
    }
}

void SessionManager::Forget() {
    // What the bytes were, for a developer tuning the traffic.
    if (m_Traffic.LogsAtDeveloper()) {
        m_Traffic.GetLog().Info("Sent so far by kind (messages / bytes): " + m_Traffic.SentBreakdown());
        m_Traffic.GetLog().Info("Remote calls sent so far (calls / bytes): " + m_Traffic.CallBreakdown());
    }
    // Does not touch m_Mode: Close has to be called for the session to count as off.
    m_Approved = false;
    m_Peers.clear();
    m_HostPendingRequest.reset();
    m_ConnectedClients.clear();
    m_Names.Clear();
    m_LocalClientId = kServerClientId;
}

// ---------------------------------------------------------------------------------------------
// Clients and peers

std::vector<ClientId> SessionManager::ConnectedClientIds() const {
    // A copy in order of approval, so a caller can kick clients while walking it without upsetting
    // the loop.
    std::vector<ClientId> ids;
    ids.reserve(m_ConnectedClients.size());
    for (const NetworkClient& client : m_ConnectedClients) ids.push_back(client.clientId);
    return ids;
}

const NetworkClient* SessionManager::LocalClient() const {
    // A host passes this test even while its own approval is pending; the search below then finds
    // no entry and the result is still null. The pointer returned points into the vector, so it is
    // good only until a client is added or removed.
    if (!IsConnectedClient()) return nullptr;
    for (const NetworkClient& client : m_ConnectedClients) {
        if (client.clientId == m_LocalClientId) return &client;
    }
    return nullptr;
}

void SessionManager::SetPlayerObject(ClientId owner, ReplicatedObject& object) {
    // An owner that is not in the list changes nothing and raises no error.
    for (NetworkClient& client : m_ConnectedClients) {
        if (client.clientId == owner) client.playerObject = MakeRef(&object);
    }
}

// A server can answer for its remote peers and a client only for itself, by its link to the
// server. A host's own client has no link, hence 0; other ids give nullopt.
std::optional<std::uint32_t> SessionManager::RoundTripMs(ClientId clientId) const {
    if (IsServer()) {
        if (IsHost() && clientId == m_LocalClientId) return 0u;
        const auto found = m_Peers.find(clientId);
        if (found == m_Peers.end() || found->second.peer == nullptr) return std::nullopt;
        // ENet's own running estimate, in milliseconds.
        return found->second.peer->roundTripTime;
    }
    const UdpTransport* transport = m_Runtime.GetTransport();
    if (!IsConnectedClient() || clientId != m_LocalClientId || transport == nullptr ||
        transport->ServerPeer() == nullptr) {
        return std::nullopt;
    }
    return transport->ServerPeer()->roundTripTime;
}

std::string SessionManager::AddressOf(ClientId clientId) const {
    const auto found = m_Peers.find(clientId);
    if (!IsServer() || found == m_Peers.end() || found->second.peer == nullptr) return {};
    return UdpTransport::Describe(found->second.peer->address);
}

// The client is gone for this server now: its disconnect event, when it comes, finds no peer.
bool SessionManager::Kick(ClientId clientId) {
    const auto found = m_Peers.find(clientId);
    // The host's own client has no record in m_Peers, so it cannot be kicked.
    if (!IsServer() || found == m_Peers.end() || found->second.peer == nullptr) return false;
    m_Traffic.GetLog().Info(Describe(clientId) + " was sent away by the server");
    SendAway(clientId, DisconnectReason::Kicked, false);
    return true;
}

// Both the erase and the peer pointer depend on order: pointer and state are read first because
// the record dies with the erase, and the erase comes before RemoveClient so that messages sent
// while its objects are despawned skip this peer. OnPeerDisconnected then finds no record, so
// RemoveClient runs once per client.
void SessionManager::SendAway(ClientId clientId, DisconnectReason reason, bool now) {
    const auto found = m_Peers.find(clientId);
    if (found == m_Peers.end()) return;
    ENetPeer* peer = found->second.peer;
    const bool wasApproved = found->second.state == PeerState::Synchronised;
    m_Peers.erase(found);
    if (now) {
        // ENet raises no disconnect event on this side for an immediate disconnect, so nothing
        // later would clean up; the erase above has already done it.
        enet_peer_disconnect_now(peer, DisconnectData(reason));
    } else {
        // ENet drops what was still queued both ways for the peer; the notice goes out alone.
        enet_peer_disconnect(peer, DisconnectData(reason));
    }
    // A peer that was never approved has no client entry, name or objects to take back, and no
    // disconnect is announced for it.
    if (wasApproved) RemoveClient(clientId);
}

// Real time, as ENet's own timers: the game clock may run slow or fast, the network does not.
double SessionManager::Now() const {
    // Seconds from an arbitrary start: only differences between two readings mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The map is keyed by client id, so this searches by pointer. ENet reuses its peer slots, which is
// why a departed peer's record must be erased before its slot serves somebody else. The result
// stays good until that record is erased.
RemotePeer* SessionManager::FindPeer(ENetPeer* peer) {
    for (auto& [id, record] : m_Peers) {
        if (record.peer == peer) return &record;
    }
    return nullptr;
}

RemotePeer* SessionManager::FindPeer(ClientId clientId) {
    const auto found = m_Peers.find(clientId);
    return found == m_Peers.end() ? nullptr : &found->second;
}

void SessionManager::SendToPeer(ENetPeer* peer, const std::vector<std::uint8_t>& bytes, std::uint8_t channel) {
    UdpTransport* transport = m_Runtime.GetTransport();
    // Nothing to send, or nobody to send it to, is quietly ignored, so callers need not check for
    // a closed transport or a null peer.
    if (peer == nullptr || transport == nullptr || !transport->IsOpen() || bytes.empty()) return;
    // A peer that is leaving takes nothing more; its disconnect event follows and cleans up.
    if (peer->state >= ENET_PEER_STATE_DISCONNECT_LATER && peer->state <= ENET_PEER_STATE_ZOMBIE) return;
    // Leaving peers were sorted out above, so a state other than connected here means a peer whose
    // connection does not stand yet. It is logged like a wrong channel or an oversized message.
    if (peer->state != ENET_PEER_STATE_CONNECTED || channel >= net_protocol::kChannelCount ||
        bytes.size() > UdpTransport::kMaxMessageBytes) {
        m_Traffic.GetLog().ErrorLimited("Could not send",
                                        "Could not send a message of " + std::to_string(bytes.size()) + " bytes");
        return;
    }
    // Counted after the checks, so dropped messages do not show up in the breakdown that Forget
    // writes.
    m_Traffic.CountSent(bytes);
    transport->Send(peer, channel, bytes);
}

void SessionManager::SendToClients(const std::vector<std::uint8_t>& bytes) {
    for (auto& [id, peer] : m_Peers) {
        // Peers still waiting for approval are passed over; Approve brings them up to date with
        // SendLateJoin.
        if (peer.state != PeerState::Synchronised) continue;
        SendToPeer(peer.peer, bytes, net_protocol::kReliableChannel);
    }
}

void SessionManager::SendToServer(const std::vector<std::uint8_t>& bytes, std::uint8_t channel) {
    // ServerPeer may be null here; SendToPeer ignores that.
    if (UdpTransport* transport = m_Runtime.GetTransport()) SendToPeer(transport->ServerPeer(), bytes, channel);
}

void SessionManager::ConfigurePeer(ENetPeer* peer) const {
    const std::uint32_t timeout = m_Runtime.peerTimeoutMs;
    // A peer that acknowledges nothing for peerTimeoutMs is given up. The transport retransmits at
    // a steady pace (see UdpTransport::LimitRetransmitTimeouts), so a live link on a lossy network
    // hears an acknowledgement well within that.
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, timeout, timeout);
    // Several pings must fit into one timeout, or an idle link could be given up between two of
    // them. With a timeout of 1200 ms the interval is 300 ms; from 2000 ms up ENet's default of
    // 500 ms is the smaller one.
    enet_peer_ping_interval(peer, std::min<std::uint32_t>(ENET_PEER_PING_INTERVAL, timeout / 4));
    // ENet's throttle drops unreliable packets whenever the round trip wobbles, loopback
    // included; with no deceleration it stays fully open and transforms are never thrown away.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

// The version travels with every reason sent this way, though LogServerDisconnect reads it for
// ProtocolMismatch alone. ServerFull needs a player count in the same field, so it goes through
// Refuse with its own detail.
std::uint32_t SessionManager::DisconnectData(DisconnectReason reason) const {
    return net_protocol::Encode(net_protocol::DisconnectData{reason, m_Runtime.protocolVersion});
}

// ---------------------------------------------------------------------------------------------
// Approval and clients (server)

void SessionManager::Refuse(ENetPeer* peer, DisconnectReason reason, std::uint32_t detail, const std::string& why) {
    m_Traffic.GetLog().ErrorLimited("Refused a connection " + std::to_string(static_cast<std::uint32_t>(reason)),
                                    "Refused a connection from " + UdpTransport::Describe(peer->address) + ": " + why);
    // Leaves m_Peers alone: OnPeerConnected refuses before a record exists, and
    // OnConnectionRequest erases the record itself.
    enet_peer_disconnect(peer, net_protocol::Encode(net_protocol::DisconnectData{reason, detail}));
}

// Opens a record for a connection that speaks the right version and finds a free place. It is no
// client yet: it has to send its request first, and DropOverdueJoins lets it go if it does not.
void SessionManager::OnPeerConnected(ENetPeer* peer, std::uint32_t data) {
    ConfigurePeer(peer);
    net_protocol::ConnectData connect;
    if (!net_protocol::Decode(data, connect) || connect.protocolVersion != m_Runtime.protocolVersion) {
        Refuse(peer, DisconnectReason::ProtocolMismatch, m_Runtime.protocolVersion,
               "it speaks protocol version " + std::to_string(connect.protocolVersion) +
                   ", this server speaks version " + std::to_string(m_Runtime.protocolVersion));
        return;
    }
    if (RefuseIfFull(peer)) return;
    const double now = Now();
    // The id is used up even if the connection never joins, so the ids of approved clients may
    // have gaps.
    const ClientId clientId = m_NextClientId++;
    RemotePeer record;
    record.peer = peer;
    record.clientId = clientId;
    record.connectedAt = now;
    record.messages = RateAllowance(kMessagesPerSecond, kMessageBurst, now);
    record.bytes = RateAllowance(kBytesPerSecond, kByteBurst, now);
    m_Peers.emplace(clientId, std::move(record));
    // Runs after the insertion so that the newcomer counts towards the limits. It cannot be
    // dropped itself, being younger than the grace.
    DropExcessHalfOpen(now);
}

// Connections that never ask hold no player's place, and past the limits the oldest make way,
// so a real client gets in however many a stranger opens. One younger than the grace may be a
// client still on its way (bots started together come at once), so it stays.
void SessionManager::DropExcessHalfOpen(double now) {
    std::map<std::uint32_t, std::vector<ClientId>> byAddress;
    std::vector<ClientId> all;
    // Client ids grow with every connection, so the map's order is the order they came in.
    for (const auto& [id, record] : m_Peers) {
        if (record.state != PeerState::AwaitingRequest) continue;
        byAddress[record.peer->address.host].push_back(id);
        all.push_back(id);
    }
    // Victims are gathered first and sent away at the end, because SendAway erases from m_Peers
    // and the lookups by at() need every listed id still there.
    std::vector<ClientId> dropped;
    // Walks from the oldest and stops once few enough are left. With a limit of 4 and six
    // connections past the grace, kept goes 6, 5, 4 and the two lowest ids are dropped.
    auto dropOldest = [&](const std::vector<ClientId>& halfOpen, std::size_t limit) {
        std::size_t kept = halfOpen.size();
        for (const ClientId id : halfOpen) {
            if (kept <= limit) return;
            // The pass over all connections meets ids the pass by address already picked; they
            // count as gone but are not listed twice.
            if (std::find(dropped.begin(), dropped.end(), id) != dropped.end()) {
                --kept;
                continue;
            }
            // Returning rather than skipping is enough: later ids came later, so they are within
            // the grace too. The limit may stay exceeded until DropOverdueJoins runs this again.
            if (now - m_Peers.at(id).connectedAt < kHalfOpenGraceSeconds) return;
            dropped.push_back(id);
            --kept;
        }
    };
    for (const auto& [host, halfOpen] : byAddress) dropOldest(halfOpen, UdpTransport::kHalfOpenPerAddress);
    dropOldest(all, UdpTransport::kHalfOpenSlots);
    for (const ClientId id : dropped) {
        m_Traffic.GetLog().WarningLimited("Dropped a silent connection",
                                          "Dropped the silent connection of " + Describe(id) +
                                              ": too many connections have not asked to join");
        SendAway(id, DisconnectReason::JoinTimedOut, true);
    }
}

// The transport keeps a few slots beyond the limit, so a client over it hears why.
bool SessionManager::RefuseIfFull(ENetPeer* peer) {
    const UdpTransport* transport = m_Runtime.GetTransport();
    // Without a transport the limit is 0, so everyone is refused.
    const std::size_t limit = transport != nullptr ? transport->maxConnections : 0;
    if (JoiningOrJoined() < limit) return false;
    // The client is told how many players the server takes, the host's own one included.
    const std::size_t players = limit + (IsHost() ? 1 : 0);
    Refuse(peer, DisconnectReason::ServerFull, static_cast<std::uint32_t>(players),
           "the server is full (" + std::to_string(players) + " players)");
    return true;
}

std::size_t SessionManager::JoiningOrJoined() const {
    // Three synchronised peers, one awaiting approval and five silent ones make 4.
    return static_cast<std::size_t>(std::count_if(m_Peers.begin(), m_Peers.end(), [](const auto& entry) {
        return entry.second.state != PeerState::AwaitingRequest;
    }));
}

// Has to be called regularly, as nothing else here watches the deadlines. Both are counted from
// connectedAt: a request that comes after 2 seconds leaves 8 of the 10 for its approval, not a
// fresh 10.
void SessionManager::DropOverdueJoins() {
    if (!IsServer()) return;
    const double now = Now();
    std::vector<ClientId> overdue;
    for (const auto& [id, record] : m_Peers) {
        // The negative value marks a synchronised peer, which has no deadline.
        const double allowed = record.state == PeerState::AwaitingRequest    ? kRequestSeconds
                               : record.state == PeerState::AwaitingApproval ? kApprovalSeconds
                                                                             : -1.0;
        if (allowed >= 0.0 && now - record.connectedAt > allowed) overdue.push_back(id);
    }
    // A second loop, because SendAway erases from the map that the first one walks.
    for (const ClientId clientId : overdue) {
        m_Traffic.GetLog().WarningLimited("Join overdue", Describe(clientId) +
                                                              " did not complete its request and approval in time");
        SendAway(clientId, DisconnectReason::JoinTimedOut, true);
    }
    // Connections that the grace protected on arrival may have outgrown it since.
    DropExcessHalfOpen(now);
}

// After a false result the peer's record is gone, so the caller must drop the message and not
// touch a RemotePeer pointer it held before.
bool SessionManager::Admit(ENetPeer* peer, std::size_t size, std::size_t messages) {
    RemotePeer* record = FindPeer(peer);
    // No record means no allowance to charge, as for a peer already sent away or for the server
    // seen from a client.
    if (record == nullptr) return true;
    const double now = Now();
    // The bytes are charged only if the message count passed.
    if (record->messages.Take(now, static_cast<double>(messages)) &&
        record->bytes.Take(now, static_cast<double>(size))) {
        return true;
    }
    m_Traffic.GetLog().ErrorLimited("Flooded", Describe(record->clientId) + " at " +
                                                   UdpTransport::Describe(peer->address) +
                                                   " sent far too much and was sent away");
    SendAway(record->clientId, DisconnectReason::Flooded, false);
    return false;
}

void SessionManager::OnConnectionRequest(RemotePeer& sender, net_protocol::ConnectionRequest message) {
    // Silent connections hold no place, so the server may have filled since this one came.
    if (RefuseIfFull(sender.peer)) {
        // The sender reference is dead after this line.
        m_Peers.erase(sender.clientId);
        return;
    }
    sender.state = PeerState::AwaitingApproval;
    DecideApproval(sender.clientId, &sender,
                   {sender.clientId, std::move(message.payload), std::move(message.playerName)});
}

// A null peer stands for the host's own client. The hook decides only if approval is switched on
// and a hook is set; otherwise everyone gets in with a character.
void SessionManager::DecideApproval(ClientId clientId, RemotePeer* peer, const ConnectionApprovalRequest& request) {
    ConnectionApprovalResponse response;
    const ConnectionApprovalHook& hook = m_Runtime.GetConnectionApprovalHook();
    if (m_Runtime.connectionApproval && hook) {
        hook(request, response);
    } else {
        response.approved = true;
        response.createPlayerObject = true;
    }
    // The request is kept because ResolvePendingApproval needs the player name later. A remote
    // peer must still be decided before DropOverdueJoins takes it; the host's own request has no
    // deadline.
    if (response.pending) {
        if (peer != nullptr) {
            peer->state = PeerState::AwaitingApproval;
            peer->request = request;
        } else {
            m_HostPendingRequest = request;
        }
        return;
    }
    Approve(clientId, peer, response, request.playerName);
}

void SessionManager::ResolvePendingApproval(ClientId clientId, const ConnectionApprovalResponse& response) {
    if (!IsServer()) return;
    ConnectionApprovalResponse decided = response;
    // A late answer is final, whatever its pending flag says.
    decided.pending = false;
    if (clientId == kServerClientId && IsHost() && m_HostPendingRequest) {
        // Copied because the reset destroys the request that holds the name.
        const std::string name = m_HostPendingRequest->playerName;
        m_HostPendingRequest.reset();
        Approve(clientId, nullptr, decided, name);
        return;
    }
    RemotePeer* peer = FindPeer(clientId);
    // An answer for a peer that has left, or a second answer for one already approved, does
    // nothing.
    if (peer == nullptr || peer->state != PeerState::AwaitingApproval) return;
    Approve(clientId, peer, decided, peer->request.playerName);
}

// The last step of both approval paths, immediate and pending. By the time onClientConnected
// fires, the client is listed, its name claimed, its late-join state sent and its character, if
// wanted and possible, created.
void SessionManager::Approve(ClientId clientId, RemotePeer* peer, const ConnectionApprovalResponse& response,
                             const std::string& playerName) {
    Log& log = m_Traffic.GetLog();
    if (!response.approved) {
        log.Info(Describe(clientId) + " was not approved");
        if (peer != nullptr) {
            enet_peer_disconnect(peer->peer, DisconnectData(DisconnectReason::NotApproved));
            // No RemoveClient here: the peer never reached m_ConnectedClients, so there is nothing
            // to take back and no event to raise.
            m_Peers.erase(clientId);
        } else {
            // The host's own client stays out; the session goes on as a dedicated server.
            m_Mode = SessionMode::Server;
        }
        return;
    }
    m_ConnectedClients.push_back({clientId, {}});
    m_Names.Claim(clientId, playerName);
    if (peer != nullptr) {
        // From here on SendToClients includes this peer. The approval is sent before the scene so
        // that the client learns its id first.
        peer->state = PeerState::Synchronised;
        SendToPeer(peer->peer, net_protocol::ToBytes(net_protocol::ConnectionApproved{clientId}), net_protocol::kReliableChannel);
        m_Scenes.SendLateJoin(*peer);
    }
    log.Info(Describe(clientId) + " connected");
    // Comes after SendLateJoin, so the new character is not among the objects that call describes.
    if (response.createPlayerObject) CreateCharacter(clientId, response);
    m_Runtime.onClientConnected.Invoke(clientId);
}

// A client without a character stays connected: a missing template or a failed Instantiate is
// logged and no more.
void SessionManager::CreateCharacter(ClientId clientId, const ConnectionApprovalResponse& response) {
    Log& log = m_Traffic.GetLog();
    // The response's own template wins over the default, and 0 in either means no character.
    // Position and rotation fall back to the origin and no rotation.
    const TemplateId character = response.playerTemplate.value_or(m_Runtime.defaultPlayerTemplate);
    if (character == 0) {
        log.Info("No character template: " + Describe(clientId) + " gets no character");
        return;
    }
    std::string error;
    ReplicatedObject* player = m_Replication.Instantiate(character, clientId, response.position.value_or(glm::vec3(0.0f)),
                                                         response.rotation.value_or(glm::quat(1.0f, 0.0f, 0.0f, 0.0f)),
                                                         error);
    if (player == nullptr) {
        log.Error("Cannot create the character of " + Describe(clientId) + ": " + error);
        return;
    }
    player->SpawnAsPlayerObject(clientId, false);
}

// The way out for peers that leave or time out by themselves. Those that SendAway or Approve let
// go have no record any more and end at the null check.
void SessionManager::OnPeerDisconnected(ENetPeer* peer) {
    RemotePeer* record = FindPeer(peer);
    if (record == nullptr) return;
    // Id and state are copied before the erase destroys the record.
    const ClientId clientId = record->clientId;
    const bool wasApproved = record->state == PeerState::Synchronised;
    m_Peers.erase(clientId);
    if (wasApproved) RemoveClient(clientId);
}

// Callers erase the peer record first, so despawn messages go to the remaining clients only. The
// event comes last: its listeners no longer find the client in the list, and its name has been
// released.
void SessionManager::RemoveClient(ClientId clientId) {
    m_Replication.DespawnOwnedBy(clientId);
    std::erase_if(m_ConnectedClients, [clientId](const NetworkClient& client) { return client.clientId == clientId; });
    m_Replication.ForgetPlayerObject(clientId);
    m_Names.Release(clientId);
    m_Traffic.GetLog().Info(Describe(clientId) + " disconnected");
    m_Runtime.onClientDisconnected.Invoke(clientId);
}

// ---------------------------------------------------------------------------------------------
// Client

void SessionManager::OnConnectedToServer(ENetPeer* peer) {
    m_EverConnected = true;
    // Starts the wait that ApprovalOverdue measures.
    m_ConnectedAt = Now();
    ConfigurePeer(peer);
    // The server gives a connection kRequestSeconds for this message, so it goes out at once and
    // reliably.
    SendToPeer(peer,
               net_protocol::ToBytes(net_protocol::ConnectionRequest{m_Runtime.connectionPayload, m_Runtime.playerName}),
               net_protocol::kReliableChannel);
}

void SessionManager::OnApproved(const net_protocol::ConnectionApproved& message) {
    // Set before the event, so listeners already see IsConnectedClient as true and the right local
    // id.
    m_Approved = true;
    m_LocalClientId = message.clientId;
    // A client lists itself alone, not the other players.
    m_ConnectedClients = {{message.clientId, {}}};
    m_Traffic.GetLog().Info("Connected to the server as " + Describe(message.clientId));
    m_Runtime.onClientConnected.Invoke(message.clientId);
}

bool SessionManager::ApprovalOverdue() const {
    return m_Mode == SessionMode::Client && m_EverConnected && !m_Approved && Now() - m_ConnectedAt > kApprovalWaitSeconds;
}

// Changes no state. A reason given by the server decides the cause; without one, m_EverConnected
// tells an address that never answered from a connection that broke.
SessionEnd SessionManager::LogServerDisconnect(ENetPeer* peer, std::uint32_t data) const {
    net_protocol::DisconnectData disconnect;
    net_protocol::Decode(data, disconnect);
    Log& log = m_Traffic.GetLog();
    switch (disconnect.reason) {
        case DisconnectReason::ProtocolMismatch:
            log.Error("Connection refused by the server: it speaks protocol version " +
                      std::to_string(disconnect.protocolVersion) + ", this client speaks version " +
                      std::to_string(m_Runtime.protocolVersion));
            return {SessionEndCause::VersionMismatch, disconnect.protocolVersion};
        case DisconnectReason::NotApproved:
            log.Error("Connection refused by the server: not approved");
            return {SessionEndCause::NotApproved, 0};
        case DisconnectReason::ServerFull:
            // For ServerFull the protocolVersion field carries the player count that RefuseIfFull
            // put there.
            log.Error("Connection refused by the server: it is full (" + std::to_string(disconnect.protocolVersion) +
                      " clients)");
            return {SessionEndCause::ServerFull, disconnect.protocolVersion};
        case DisconnectReason::ServerShutdown:
            log.Info("The server ended the session");
            return {SessionEndCause::ServerClosed, 0};
        case DisconnectReason::Kicked:
            log.Error("The server sent this client away");
            return {SessionEndCause::Kicked, 0};
        case DisconnectReason::Flooded:
            log.Error("The server sent this client away: it sent too much");
            return {SessionEndCause::Flooded, 0};
        case DisconnectReason::JoinTimedOut:
            log.Error("The server gave up on this client's connection request");
            return {SessionEndCause::TimedOut, 0};
        // Neither reason explains why the server is gone, so the choice falls to the code after
        // the switch.
        case DisconnectReason::None:
        case DisconnectReason::ClientShutdown:
            break;
    }
    if (!m_EverConnected) {
        log.Error("Could not connect to " + UdpTransport::Describe(peer->address));
        return {SessionEndCause::Unreachable, 0};
    }
    log.Error("Lost the connection to the server");
    return {SessionEndCause::TimedOut, 0};
}

}  // namespace arena
