/*
 * Runs a network session for the engine: it opens and closes the UDP transport and hands the work
 * to its parts for session, replication, scenes, calls and transforms. A start opens the transport
 * before it begins the session, and each ending goes through EndSession. In a frame,
 * ReceiveIncoming turns transport events into session calls or routed messages, while SendOutgoing
 * queues changes and flushes them at the tick rate, timed by m_TickClock. Since handling an event
 * can end the session, the state is checked again before the next one.
 */
#include "platform/net/network_runtime.h"

#include <enet/enet.h>

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/net/network_system.h"
#include "platform/net/replicated_object.h"
#include "platform/net/udp_transport.h"

namespace arena {

namespace {

using net_protocol::DisconnectReason;

// The transport a new session starts on, or null once it has logged why there is none.
UdpTransport* TransportForNewSession(const NetworkRuntime& runtime, Log& log) {
    if (runtime.IsListening()) {
        log.Error("The network session is already running");
        return nullptr;
    }
    UdpTransport* transport = runtime.GetTransport();
    if (transport == nullptr) log.Error("The NetworkRuntime has no UdpTransport");
    return transport;
}

}  // namespace

// The parts hold references to each other; none uses another before the runtime is attached.
NetworkRuntime::NetworkRuntime()
    : m_Traffic(*this),
      m_Factory(*this),
      m_Session(*this, m_Traffic, m_Replication, m_Scenes),
      m_Replication(*this, m_Session, m_Traffic, m_Factory, m_Transforms),
      m_Scenes(*this, m_Session, m_Replication, m_Traffic),
      m_Calls(*this, m_Session, m_Replication, m_Traffic),
      m_Transforms(*this, m_Session, m_Traffic),
      m_Router(m_Session, m_Replication, m_Scenes, m_Calls, m_Transforms, m_Traffic) {}

// Null again once the runtime in charge has been destroyed, so callers have to check.
NetworkRuntime* NetworkRuntime::Current(Engine& engine) { return engine.PerEngine<Slot>().runtime; }

void NetworkRuntime::OnCreate() {
    Engine& engine = GetEngine();
    Slot& slot = engine.PerEngine<Slot>();
    if (slot.runtime == nullptr) {
        slot.runtime = this;
        engine.SetNetworkSession(this);
    } else {
        engine.GetLog().Error("A second NetworkRuntime was created; the first one stays in charge");
    }
    // The system belongs to the engine and may already be there from an earlier runtime; a second
    // one would run the network hooks twice a frame.
    if (engine.GetSystem<NetworkSystem>() == nullptr) engine.AddSystem(std::make_unique<NetworkSystem>(engine));
    engine.PerEngine<RemoteCallTable>().ReportTo(engine.GetLog());
    m_Scenes.Subscribe();
}

void NetworkRuntime::OnDestroyed() {
    // Comes first, while the slot and the scene subscription still stand, so code that runs as the
    // session ends can still find this runtime through Current.
    Shutdown();
    Engine& engine = GetEngine();
    m_Scenes.Unsubscribe();
    Slot& slot = engine.PerEngine<Slot>();
    // A second runtime never took the slot, so destroying it must leave the first one in charge.
    if (slot.runtime == this) {
        slot.runtime = nullptr;
        if (engine.GetNetworkSession() == this) engine.SetNetworkSession(nullptr);
    }
}

UdpTransport* NetworkRuntime::GetTransport() const {
    // A transport set explicitly wins; otherwise the one on the same object is looked up at each
    // call, and the result may be null.
    return m_Transport != nullptr ? m_Transport : Object().GetComponent<UdpTransport>();
}

// ---------------------------------------------------------------------------------------------
// Starting and stopping

bool NetworkRuntime::StartHost() { return StartListening(SessionMode::Host); }
bool NetworkRuntime::StartServer() { return StartListening(SessionMode::Server); }

bool NetworkRuntime::StartListening(SessionMode mode) {
    Log& log = GetEngine().GetLog();
    UdpTransport* transport = TransportForNewSession(*this, log);
    if (transport == nullptr) return false;
    std::string error;
    if (!transport->Listen(net_protocol::kChannelCount, error)) {
        log.Error("Failed to start the server: " + error);
        return false;
    }
    // Begun only once the socket is open, so a failed Listen leaves no session behind to undo.
    m_Session.Begin(mode);
    m_Replication.Begin();
    // A session's first message leaves at once.
    m_TickClock = 1.0 / std::max(1.0f, networkTickRate);
    log.Info(std::string(mode == SessionMode::Host ? "Host" : "Server") + " listening on " +
             UdpTransport::Describe(transport->Host()->address));

    // SpawnSceneObjects has returned its whole list before the first hook runs, so the hooks do
    // not interleave with the spawning.
    for (ReplicatedObject* object : m_Replication.SpawnSceneObjects()) ReplicationManager::RunSpawnHooks(*object);
    if (mode == SessionMode::Host) {
        // A host is also a client: it is put up for approval under the server's id, with its own
        // payload and name, after the scene objects' hooks have run. A plain server has no such
        // client.
        m_Session.DecideApproval(kServerClientId, nullptr, {kServerClientId, connectionPayload, playerName});
    }
    return true;
}

// True means the attempt is under way, not that the client is connected: that follows when
// ReceiveIncoming meets the connect event, and approval comes later still.
bool NetworkRuntime::StartClient() {
    Log& log = GetEngine().GetLog();
    UdpTransport* transport = TransportForNewSession(*this, log);
    if (transport == nullptr) return false;
    std::string error;
    bool unresolved = false;
    if (!transport->Connect(net_protocol::kChannelCount, net_protocol::Encode(net_protocol::ConnectData{protocolVersion}),
                            error, &unresolved)) {
        log.Error("Failed to start the client: " + error);
        // Keeps an address that could not be resolved apart from other failures to connect; a
        // successful start clears the cause again below.
        m_LastEnd = {unresolved ? SessionEndCause::Unresolved : SessionEndCause::Unreachable, 0};
        return false;
    }
    m_LastEnd = {};
    // Timeouts now, so an unreachable server is given up as soon as a vanished one would be;
    // the throttle only once the connection stands.
    enet_peer_timeout(transport->ServerPeer(), ENET_PEER_TIMEOUT_LIMIT, peerTimeoutMs, peerTimeoutMs);
    m_Session.Begin(SessionMode::Client);
    m_TickClock = 1.0 / std::max(1.0f, networkTickRate);
    log.Info("Connecting to " + transport->connectionData.address + ":" +
             std::to_string(transport->connectionData.port));
    return true;
}

void NetworkRuntime::Shutdown(bool discardMessageQueue) {
    if (!IsListening()) return;
    // Read before EndSession, which closes the session that IsServer depends on.
    const DisconnectReason reason = IsServer() ? DisconnectReason::ServerShutdown : DisconnectReason::ClientShutdown;
    if (UdpTransport* transport = GetTransport()) {
        transport->Close(net_protocol::Encode(net_protocol::DisconnectData{reason, protocolVersion}),
                         discardMessageQueue);
    }
    GetEngine().GetLog().Info("Network session shut down");
    // Set before EndSession, so a handler of onClientDisconnected can already read why the session
    // ended.
    m_LastEnd = {SessionEndCause::Left, 0};
    EndSession(false);
}

void NetworkRuntime::EndSession(bool notifyLost) {
    // These three are read up front because the callbacks at the end need them after the session
    // has been closed and forgotten.
    const bool wasClient = m_Session.Mode() == SessionMode::Client;
    const ClientId localClient = m_Session.LocalClientId();
    const bool wasApproved = m_Session.IsApproved();
    // Needed when the server ended the connection. Shutdown and the approval timeout have already
    // called Close with a reason.
    if (UdpTransport* transport = GetTransport()) transport->Close(0, true);
    m_Session.Close();
    m_Replication.DespawnEverything();
    m_Session.Forget();
    // Callbacks run last, once the objects are despawned and the session forgotten. A client that
    // was never approved gets no onClientDisconnected, but still gets onConnectionLost when
    // notifyLost is set.
    if (wasClient && wasApproved) onClientDisconnected.Invoke(localClient);
    if (wasClient && notifyLost) onConnectionLost.Invoke();
}

// ---------------------------------------------------------------------------------------------
// What the parts answer

const NetworkClient* NetworkRuntime::LocalClient() const { return m_Session.LocalClient(); }

ReplicatedObject* NetworkRuntime::GetPlayerObject(ClientId clientId) const { return m_Replication.PlayerObject(clientId); }

std::optional<std::uint32_t> NetworkRuntime::RoundTripMs(ClientId clientId) const {
    return m_Session.RoundTripMs(clientId);
}

void NetworkRuntime::ResolvePendingApproval(ClientId clientId, const ConnectionApprovalResponse& response) {
    m_Session.ResolvePendingApproval(clientId, response);
}

void NetworkRuntime::LoadSceneForAll(const std::string& sceneName) { m_Scenes.LoadSceneForAll(sceneName); }

void NetworkRuntime::LoadSceneHere(int buildIndex) { m_Scenes.LoadSceneHere(buildIndex); }

void NetworkRuntime::SpawnObject(ReplicatedObject& object, ClientId owner, bool destroyWithScene, bool playerObject) {
    m_Replication.SpawnObject(object, owner, destroyWithScene, playerObject);
}

void NetworkRuntime::DespawnObject(ReplicatedObject& object, bool destroy) { m_Replication.DespawnObject(object, destroy); }

void NetworkRuntime::OnReplicatedObjectDestroyed(ReplicatedObject& object) {
    m_Replication.OnReplicatedObjectDestroyed(object);
}

void NetworkRuntime::SendValue(const ReplicatedObject& object, std::uint16_t componentIndex, std::uint16_t valueIndex,
                               std::span<const std::uint8_t> value) {
    m_Replication.SendValue(object, componentIndex, valueIndex, value);
}

void NetworkRuntime::SendServerRpc(const NetComponent& from, std::uint32_t messageId, std::type_index signature,
                                   const std::vector<std::uint8_t>& payload) {
    m_Calls.SendServerRpc(from, messageId, signature, payload);
}

void NetworkRuntime::SendClientRpc(const NetComponent& from, std::uint32_t messageId, std::type_index signature,
                                   const std::vector<std::uint8_t>& payload, const ClientRpcParams& params) {
    m_Calls.SendClientRpc(from, messageId, signature, payload, params);
}

// ---------------------------------------------------------------------------------------------
// Frame hooks

void NetworkRuntime::ReceiveIncoming() {
    UdpTransport* transport = GetTransport();
    if (transport != nullptr) transport->LimitRetransmitTimeouts();
    if (IsServer()) m_Session.DropOverdueJoins();
    if (m_Session.ApprovalOverdue()) {
        GetEngine().GetLog().Error("The server has not approved this client within " +
                                   std::to_string(static_cast<int>(SessionManager::kApprovalWaitSeconds)) +
                                   " seconds; giving up");
        if (transport != nullptr) {
            transport->Close(net_protocol::Encode(net_protocol::DisconnectData{DisconnectReason::ClientShutdown,
                                                                               protocolVersion}),
                             true);
        }
        m_LastEnd = {SessionEndCause::TimedOut, 0};
        EndSession(true);
        return;
    }
    // One read of the socket a frame; what is left waits in ENet's queues (each bounded) for the
    // next frame, so no flood can hold one frame up for long.
    if (IsListening() && transport != nullptr && transport->IsOpen()) transport->ServiceHoldingQueued();
    ENetEvent event;
    // The conditions are tested again after each event because handling one may end the session or
    // close the transport. Events beyond the limit stay queued for the next frame.
    for (int handled = 0; handled < kMaxEventsPerFrame && IsListening() && transport != nullptr &&
                          transport->IsOpen() && transport->NextEvent(event);
         ++handled) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                if (IsServer()) {
                    // On the server, event.data is the number the client gave to Connect, which
                    // StartClient encodes from its protocol version.
                    m_Session.OnPeerConnected(event.peer, event.data);
                } else {
                    m_Session.OnConnectedToServer(event.peer);
                }
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                // Asked before the bytes are copied, so a refused packet costs no allocation here.
                // ENet hands the packet over with the event, so both ways out have to destroy it.
                if (IsServer() && !m_Session.Admit(event.peer, event.packet->dataLength)) {
                    enet_packet_destroy(event.packet);
                    break;
                }
                // Copied so that the packet can be freed before routing: a handler may then close
                // the transport, and the bytes it is reading stay valid.
                const std::vector<std::uint8_t> bytes(event.packet->data, event.packet->data + event.packet->dataLength);
                const std::uint8_t channel = event.channelID;
                enet_packet_destroy(event.packet);
                m_Router.Route(event.peer, channel, bytes);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
                if (IsServer()) {
                    m_Session.OnPeerDisconnected(event.peer);
                } else {
                    // The cause is worked out while the session still knows the connection, and
                    // before EndSession's callbacks might ask for it.
                    m_LastEnd = m_Session.LogServerDisconnect(event.peer, event.data);
                    EndSession(true);
                }
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
    // The counts of limited lines held back go out once their peer has gone quiet.
    GetEngine().GetLog().FlushLimited();
}

void NetworkRuntime::SendOutgoing() {
    if (!IsListening()) return;
    // Every frame, so values keep their order among the calls around them; they wait for the tick.
    if (IsServer()) m_Replication.SendChanges();
    UdpTransport* transport = GetTransport();
    if (transport == nullptr || !transport->IsOpen()) return;
    // A rate below 1, zero and negatives included, counts as one tick a second, which also rules
    // out a division by zero.
    const double interval = 1.0 / std::max(1.0f, networkTickRate);
    // The margin keeps frames that divide the tick from missing it by a rounding error.
    constexpr double kMargin = 1e-6;
    // The clock before this frame's time is added. Further down it tells a tick that falls due in
    // this frame from one that was already due and had nothing to send.
    const double waited = m_TickClock;
    m_TickClock += GetEngine().GetTime().deltaTime;
    const bool tick = m_TickClock + kMargin >= interval;
    // A client's object setting off is sent and passed on at once (the tick comes early, the next
    // one a whole tick after it): waiting would add up to a tick to what the other players see.
    const bool setsOff = m_Transforms.RelayRestartPending() || (m_OwnQuiet && m_Transforms.OwnChangePending());
    if (!tick && !setsOff) return;
    const std::size_t sentStates = m_Transforms.Send();
    // On a pure client, remembers whether the last send carried no transform states. Only after
    // such a quiet send does a new change of its own go out early; an object that keeps moving
    // stays on the tick.
    if (IsClient() && !IsServer()) m_OwnQuiet = sentStates == 0;
    // Asks about the whole transport, so calls and values queued since the last flush go out even
    // when Send had no transforms.
    if (!transport->HasQueued()) {
        // Nothing due: the tick waits for the next frame that has something, and keeps no phase.
        m_TickClock = std::min(m_TickClock, interval);
        return;
    }
    // An early send, or a tick already due before this frame, starts a whole new interval.
    // Otherwise the remainder is kept: at 20 ticks a second the interval is 0.05 s, so a clock
    // going from 0.04 to 0.06 s sends and carries on from 0.01 s.
    if (!tick || waited + kMargin >= interval) {
        m_TickClock = 0.0;
    } else {
        // The phase carries on; a long frame sends once, not a burst of catch-up ticks.
        m_TickClock = std::max(0.0, std::fmod(m_TickClock + kMargin, interval) - kMargin);
    }
    transport->Flush();
}

std::chrono::nanoseconds NetworkRuntime::UntilNextTick() const {
    const double interval = 1.0 / std::max(1.0f, networkTickRate);
    // m_TickClock advances only in SendOutgoing, so the time since the last frame has to be taken
    // off as well. With a 0.05 s interval, a clock at 0.01 s and 0.015 s gone since, 25 ms are
    // left.
    const double since = std::chrono::duration<double>(GetEngine().SinceLastFrame()).count();
    const double left = interval - m_TickClock - since;
    if (left <= 0.0) return std::chrono::nanoseconds(0);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(left));
}

std::chrono::nanoseconds NetworkRuntime::UntilServerFrame() const {
    // The later of the two, so a frame started then finds both a fixed step and a tick due. With
    // the step 5 ms away and the tick 12 ms away, the wait is 12 ms.
    return std::max(GetEngine().UntilNextFixedStep(), UntilNextTick());
}

void NetworkRuntime::InterpolateRemoteCopies() {
    if (IsListening()) m_Transforms.Interpolate();
}

}  // namespace arena
