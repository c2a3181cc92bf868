#include "platform/net/network_runtime.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <enet/enet.h>

#include "platform/core/engine.h"
#include "platform/net/net_component.h"
#include "platform/net/network_system.h"
#include "platform/net/network_transform.h"
#include "platform/net/payload_reader.h"
#include "platform/net/replicated_object.h"
#include "platform/net/replicated_value.h"
#include "platform/net/udp_transport.h"

namespace arena {

namespace {

using net_protocol::DisconnectReason;
using net_protocol::MessageKind;

constexpr const char* kOwnershipError = "Only the owner can invoke a ServerRpc that requires ownership!";
// Transform batches stay below a typical path MTU, so ENet never fragments them.
constexpr std::size_t kTransformBatchLimit = 1100;

std::uint32_t DisconnectFor(DisconnectReason reason, std::uint32_t version) {
    return net_protocol::Encode(net_protocol::DisconnectData{reason, version});
}

template <class Message>
std::vector<std::uint8_t> EncodeMessage(const Message& message) {
    PayloadWriter writer;
    net_protocol::Encode(writer, message);
    return writer.Take();
}

net_protocol::Pose LocalPose(const Transform& transform) {
    return {transform.localPosition, transform.localRotation, transform.localScale};
}

net_protocol::Pose WorldPose(const Transform& transform) {
    return {transform.Position(), transform.Rotation(), transform.localScale};
}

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

// The registered entry of a call about to be sent, or null once it has logged why it cannot go.
const RemoteCallTable::Entry* OutgoingCall(Engine& engine, std::uint32_t messageId, RemoteCallKind kind,
                                           std::type_index signature) {
    const std::string call = (kind == RemoteCallKind::Server ? "Server call " : "Client call ") + std::to_string(messageId);
    const RemoteCallTable::Entry* entry = engine.PerEngine<RemoteCallTable>().Find(messageId);
    if (entry == nullptr || entry->kind != kind) {
        engine.GetLog().Error(call + " is not registered");
        return nullptr;
    }
    if (entry->signature != signature) {
        engine.GetLog().Error(call + " was sent with other parameter types than it was registered with");
        return nullptr;
    }
    return entry;
}

}  // namespace

double NetworkRuntime::PeerClock::ToLocal(std::uint32_t sendTimeMs, double now) {
    const double sent = sendTimeMs / 1000.0;
    const double sample = now - sent;
    // The smallest delay seen is the best guess of the clock difference; it creeps up slowly
    // so a clock that drifts is followed.
    if (!known || sample < offset) {
        offset = sample;
        known = true;
    } else {
        offset += (sample - offset) * 0.01;
    }
    return sent + offset;
}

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
    if (engine.GetSystem<NetworkSystem>() == nullptr) engine.AddSystem(std::make_unique<NetworkSystem>(engine));
    m_SceneLoadedToken = engine.GetScenes().sceneLoaded.Subscribe(
        [this](const std::string& sceneName, LoadSceneMode mode) { OnSceneLoaded(sceneName, mode); });
}

void NetworkRuntime::OnDestroyed() {
    Shutdown();
    Engine& engine = GetEngine();
    engine.GetScenes().sceneLoaded.Unsubscribe(m_SceneLoadedToken);
    Slot& slot = engine.PerEngine<Slot>();
    if (slot.runtime == this) {
        slot.runtime = nullptr;
        if (engine.GetNetworkSession() == this) engine.SetNetworkSession(nullptr);
    }
}

UdpTransport* NetworkRuntime::GetTransport() const {
    return m_Transport != nullptr ? m_Transport : Object().GetComponent<UdpTransport>();
}

// ---------------------------------------------------------------------------------------------
// Starting and stopping

bool NetworkRuntime::StartHost() { return StartListening(Mode::Host); }
bool NetworkRuntime::StartServer() { return StartListening(Mode::Server); }

bool NetworkRuntime::StartListening(Mode mode) {
    Log& log = GetEngine().GetLog();
    UdpTransport* transport = TransportForNewSession(*this, log);
    if (transport == nullptr) return false;
    std::string error;
    if (!transport->Listen(net_protocol::kChannelCount, error)) {
        log.Error("Failed to start the server: " + error);
        return false;
    }
    m_Mode = mode;
    m_LocalClientId = kServerClientId;
    m_NextClientId = 1;
    m_NextObjectId = 1;
    m_TransformClock = 0.0;
    log.Info(std::string(mode == Mode::Host ? "Host" : "Server") + " listening on " +
             UdpTransport::Describe(transport->Host()->address));

    std::vector<ReplicatedObject*> sceneObjects;
    SpawnSceneObjects(sceneObjects);
    for (ReplicatedObject* object : sceneObjects) {
        for (NetComponent* component : std::vector<NetComponent*>(object->NetComponents())) component->OnNetSpawn();
    }
    if (mode == Mode::Host) DecideApproval(kServerClientId, nullptr, {kServerClientId, connectionPayload});
    return true;
}

bool NetworkRuntime::StartClient() {
    Log& log = GetEngine().GetLog();
    UdpTransport* transport = TransportForNewSession(*this, log);
    if (transport == nullptr) return false;
    std::string error;
    if (!transport->Connect(net_protocol::kChannelCount, net_protocol::Encode(net_protocol::ConnectData{protocolVersion}), error)) {
        log.Error("Failed to start the client: " + error);
        return false;
    }
    // Timeouts now, so an unreachable server is given up as soon as a vanished one would be;
    // the throttle only once the connection stands.
    enet_peer_timeout(transport->ServerPeer(), ENET_PEER_TIMEOUT_LIMIT, peerTimeoutMs, peerTimeoutMs);
    m_Mode = Mode::Client;
    m_Approved = false;
    m_EverConnected = false;
    m_LocalClientId = kServerClientId;
    m_ServerClock = {};
    m_TransformClock = 0.0;
    log.Info("Connecting to " + transport->connectionData.address + ":" +
             std::to_string(transport->connectionData.port));
    return true;
}

void NetworkRuntime::ConfigurePeer(ENetPeer* peer) const {
    // A peer that acknowledges nothing for peerTimeoutMs is given up. The transport retransmits at
    // a steady pace (see UdpTransport::LimitRetransmitTimeouts), so a live link on a lossy network
    // hears an acknowledgement well within that.
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, peerTimeoutMs, peerTimeoutMs);
    enet_peer_ping_interval(peer, std::min<std::uint32_t>(ENET_PEER_PING_INTERVAL, peerTimeoutMs / 4));
    // ENet's throttle drops unreliable packets whenever the round trip wobbles, loopback
    // included; with no deceleration it stays fully open and transforms are never thrown away.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

void NetworkRuntime::Shutdown(bool discardMessageQueue) {
    if (!IsListening()) return;
    const DisconnectReason reason = IsServer() ? DisconnectReason::ServerShutdown : DisconnectReason::ClientShutdown;
    if (UdpTransport* transport = GetTransport()) {
        transport->Close(DisconnectFor(reason, protocolVersion), discardMessageQueue);
    }
    GetEngine().GetLog().Info("Network session shut down");
    EndSession(false);
}

void NetworkRuntime::EndSession(bool notifyLost) {
    const bool wasClient = m_Mode == Mode::Client;
    const ClientId localClient = m_LocalClientId;
    const bool wasApproved = m_Approved;
    if (UdpTransport* transport = GetTransport()) transport->Close(0, true);
    m_Mode = Mode::Off;
    DespawnEverything();
    m_Approved = false;
    m_Peers.clear();
    m_HostPendingRequest.reset();
    m_ConnectedClients.clear();
    m_PlayerObjects.clear();
    m_LocallyGone.clear();
    m_LocalClientId = kServerClientId;
    if (wasClient && wasApproved) onClientDisconnected.Invoke(localClient);
    if (wasClient && notifyLost) onConnectionLost.Invoke();
}

void NetworkRuntime::DespawnEverything() {
    std::vector<Ref<ReplicatedObject>> spawned;
    for (const auto& [id, object] : m_Spawned) spawned.push_back(MakeRef(object));
    for (const Ref<ReplicatedObject>& handle : spawned) {
        ReplicatedObject* object = handle.Get();
        if (object == nullptr || !object->IsSpawned()) continue;
        FinishDespawn(*object, true);
        if (!object->IsSceneObject()) DestroyLocalCopy(*object);
    }
    m_Spawned.clear();
}

// ---------------------------------------------------------------------------------------------
// Lookups

const NetworkClient* NetworkRuntime::LocalClient() const {
    if (!IsConnectedClient()) return nullptr;
    for (const NetworkClient& client : m_ConnectedClients) {
        if (client.clientId == m_LocalClientId) return &client;
    }
    return nullptr;
}

std::vector<ClientId> NetworkRuntime::ConnectedClientIds() const {
    std::vector<ClientId> ids;
    ids.reserve(m_ConnectedClients.size());
    for (const NetworkClient& client : m_ConnectedClients) ids.push_back(client.clientId);
    return ids;
}

ReplicatedObject* NetworkRuntime::GetPlayerObject(ClientId clientId) const {
    const auto found = m_PlayerObjects.find(clientId);
    return found == m_PlayerObjects.end() ? nullptr : found->second.Get();
}

std::optional<std::uint32_t> NetworkRuntime::RoundTripMs(ClientId clientId) const {
    if (IsServer()) {
        if (IsHost() && clientId == m_LocalClientId) return 0u;
        const auto found = m_Peers.find(clientId);
        if (found == m_Peers.end() || found->second.peer == nullptr) return std::nullopt;
        return found->second.peer->roundTripTime;
    }
    const UdpTransport* transport = GetTransport();
    if (!IsConnectedClient() || clientId != m_LocalClientId || transport == nullptr ||
        transport->ServerPeer() == nullptr) {
        return std::nullopt;
    }
    return transport->ServerPeer()->roundTripTime;
}

ReplicatedObject* NetworkRuntime::FindSpawned(arena::NetworkObjectId id) const {
    const auto found = m_Spawned.find(id);
    return found == m_Spawned.end() ? nullptr : found->second;
}

NetworkRuntime::RemotePeer* NetworkRuntime::FindPeer(ENetPeer* peer) {
    for (auto& [id, record] : m_Peers) {
        if (record.peer == peer) return &record;
    }
    return nullptr;
}

NetworkRuntime::RemotePeer* NetworkRuntime::FindPeer(ClientId clientId) {
    const auto found = m_Peers.find(clientId);
    return found == m_Peers.end() ? nullptr : &found->second;
}

arena::NetworkObjectId NetworkRuntime::ParentNetworkId(const ReplicatedObject& object) const {
    const Transform* parent = object.GetTransform().Parent();
    if (parent == nullptr) return kNoNetworkObject;
    const ReplicatedObject* replicated = parent->Object().GetComponent<ReplicatedObject>();
    return replicated != nullptr && replicated->IsSpawned() ? replicated->NetworkObjectId() : kNoNetworkObject;
}

std::string NetworkRuntime::Describe(ClientId clientId) const { return "client " + std::to_string(clientId); }

void NetworkRuntime::DropEarlyTransforms() {
    ++m_Stats.droppedMessages;
    ++m_Stats.earlyTransformBatches;
}

void NetworkRuntime::Drop(const std::string& from, MessageKind kind, const std::string& reason) {
    ++m_Stats.droppedMessages;
    if (logLevel <= NetworkLogLevel::Error) {
        GetEngine().GetLog().Error("Dropped a " + std::string(net_protocol::KindName(kind)) + " from " + from + ": " +
                                   reason);
    }
}

// ---------------------------------------------------------------------------------------------
// Sending

void NetworkRuntime::SendToPeer(ENetPeer* peer, const std::vector<std::uint8_t>& bytes, std::uint8_t channel) {
    UdpTransport* transport = GetTransport();
    if (peer == nullptr || transport == nullptr || !transport->IsOpen()) return;
    // A peer that is leaving takes nothing more; its disconnect event follows and cleans up.
    if (peer->state >= ENET_PEER_STATE_DISCONNECT_LATER && peer->state <= ENET_PEER_STATE_ZOMBIE) return;
    const enet_uint32 flags = channel == net_protocol::kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (enet_peer_send(peer, channel, packet) != 0) {
        enet_packet_destroy(packet);
        GetEngine().GetLog().Error("Could not send a message of " + std::to_string(bytes.size()) + " bytes");
    }
}

void NetworkRuntime::SendToClients(const std::vector<std::uint8_t>& bytes) {
    for (auto& [id, peer] : m_Peers) {
        if (peer.state != PeerState::Synchronised) continue;
        SendToPeer(peer.peer, bytes, net_protocol::kReliableChannel);
    }
}

void NetworkRuntime::SendValue(const ReplicatedObject& object, std::uint16_t componentIndex,
                               std::uint16_t valueIndex, std::span<const std::uint8_t> value) {
    if (!IsServer() || !object.IsSpawned()) return;
    SendToClients(EncodeMessage(net_protocol::ValueUpdate{object.NetworkObjectId(), componentIndex, valueIndex, value}));
}

void NetworkRuntime::SendServerRpc(const NetComponent& from, std::uint32_t messageId, std::type_index signature,
                                   const std::vector<std::uint8_t>& payload) {
    if (!IsListening()) return;
    const RemoteCallTable::Entry* entry = OutgoingCall(GetEngine(), messageId, RemoteCallKind::Server, signature);
    if (entry == nullptr) return;
    const ReplicatedObject* object = from.Replicated();
    if (object == nullptr || !object->IsSpawned()) return;
    // A dedicated server is no client: a server call it makes to itself does nothing.
    if (!IsClient()) return;
    if (entry->requireOwnership && object->OwnerClientId() != m_LocalClientId) {
        if (LogsAtNormal()) GetEngine().GetLog().Error(kOwnershipError);
        return;
    }
    if (!IsConnectedClient()) return;
    const net_protocol::RemoteCall call{messageId, object->NetworkObjectId(), payload};
    if (IsHost()) {
        DispatchRemoteCall(call, m_LocalClientId, RemoteCallKind::Server, Describe(m_LocalClientId));
        return;
    }
    SendToPeer(GetTransport()->ServerPeer(), EncodeMessage(call), net_protocol::kReliableChannel);
}

void NetworkRuntime::SendClientRpc(const NetComponent& from, std::uint32_t messageId, std::type_index signature,
                                   const std::vector<std::uint8_t>& payload, const ClientRpcParams& params) {
    if (!IsServer()) return;
    if (OutgoingCall(GetEngine(), messageId, RemoteCallKind::Client, signature) == nullptr) return;
    const ReplicatedObject* object = from.Replicated();
    if (object == nullptr || !object->IsSpawned()) return;

    std::vector<ClientId> targets = params.targetClientIds ? *params.targetClientIds : ConnectedClientIds();
    std::vector<ClientId> unique;
    for (const ClientId target : targets) {
        if (std::find(unique.begin(), unique.end(), target) == unique.end()) unique.push_back(target);
    }
    const net_protocol::RemoteCall call{messageId, object->NetworkObjectId(), payload};
    const std::vector<std::uint8_t> bytes = EncodeMessage(call);
    bool runHere = false;
    // Remote clients first: the local run may despawn the object, and its despawn must not
    // overtake the call on the wire.
    for (const ClientId target : unique) {
        if (IsHost() && target == m_LocalClientId) {
            runHere = true;
            continue;
        }
        RemotePeer* peer = FindPeer(target);
        if (peer != nullptr && peer->state == PeerState::Synchronised) {
            SendToPeer(peer->peer, bytes, net_protocol::kReliableChannel);
        }
    }
    if (runHere) DispatchRemoteCall(call, kServerClientId, RemoteCallKind::Client, "the server");
}

void NetworkRuntime::DispatchRemoteCall(const net_protocol::RemoteCall& call, ClientId sender,
                                        RemoteCallKind expected, const std::string& from) {
    const RemoteCallTable::Entry* entry = GetEngine().PerEngine<RemoteCallTable>().Find(call.messageId);
    if (entry == nullptr) {
        Drop(from, MessageKind::RemoteCall, "unknown message id " + std::to_string(call.messageId));
        return;
    }
    if (entry->kind != expected) {
        Drop(from, MessageKind::RemoteCall,
             "message id " + std::to_string(call.messageId) +
                 (expected == RemoteCallKind::Server ? " is a client call, which only the server sends"
                                                     : " is a server call, which only the server runs"));
        return;
    }
    ReplicatedObject* object = FindSpawned(call.networkObjectId);
    if (object == nullptr) {
        // Ids are never reused, so a lower one is an object this server has despawned: its
        // sender called before the despawn reached it, which a slow link makes common.
        if (IsServer() && call.networkObjectId != kNoNetworkObject && call.networkObjectId < m_NextObjectId) {
            ++m_Stats.callsForDespawnedObjects;
            return;
        }
        Drop(from, MessageKind::RemoteCall, "unknown object " + std::to_string(call.networkObjectId));
        return;
    }
    if (expected == RemoteCallKind::Server && entry->requireOwnership && object->OwnerClientId() != sender) {
        ++m_Stats.droppedMessages;
        if (LogsAtNormal()) GetEngine().GetLog().Error(kOwnershipError);
        return;
    }
    PayloadReader reader(call.payload);
    const RemoteCallResult result = entry->invoke(object->Object(), reader, RemoteCallContext{sender});
    if (result == RemoteCallResult::MissingComponent) {
        Drop(from, MessageKind::RemoteCall,
             "object " + std::to_string(call.networkObjectId) + " has no component for message id " +
                 std::to_string(call.messageId));
    } else if (result == RemoteCallResult::BadPayload) {
        Drop(from, MessageKind::RemoteCall,
             "the payload of message id " + std::to_string(call.messageId) + " does not match its parameters");
    }
}

// ---------------------------------------------------------------------------------------------
// Spawning

net_protocol::SpawnRecord NetworkRuntime::MakeSpawnRecord(const ReplicatedObject& object) const {
    net_protocol::SpawnRecord record;
    record.networkObjectId = object.NetworkObjectId();
    record.ownerClientId = object.OwnerClientId();
    record.isSceneObject = object.IsSceneObject();
    record.destroyWithScene = object.destroyWithScene;
    record.activeSelf = object.Object().ActiveSelf();
    record.isPlayerObject = object.IsPlayerObject();
    record.sceneKey = object.SceneKey();
    record.templateId = object.SourceTemplate();
    record.parentId = ParentNetworkId(object);
    const Transform& transform = object.GetTransform();
    record.pose = record.parentId != kNoNetworkObject ? LocalPose(transform) : WorldPose(transform);
    if (const auto* sync = object.Object().GetComponent<NetworkTransform>()) record.transformInLocalSpace = sync->inLocalSpace;
    for (const NetComponent* component : object.NetComponents()) {
        PayloadWriter state;
        component->WriteState(state);
        record.componentStates.push_back(state.Take());
    }
    return record;
}

void NetworkRuntime::SpawnObject(ReplicatedObject& object, ClientId owner, bool destroyWithScene, bool playerObject) {
    Log& log = GetEngine().GetLog();
    if (!IsServer()) {
        log.Error("Only the server spawns objects (" + object.Object().name + ")");
        return;
    }
    if (object.IsSpawned() || object.Object().IsDestroyed()) return;
    if (!object.IsSceneObject() && object.SourceTemplate() == 0) {
        log.Error("Cannot spawn " + object.Object().name + ": it was not made from a template");
        return;
    }
    object.destroyWithScene = destroyWithScene;
    if (!object.IsSceneObject() && !destroyWithScene && object.GetTransform().Parent() == nullptr) {
        GetEngine().MarkPersistent(object.Object());
    }
    object.m_NetworkObjectId = m_NextObjectId++;
    object.m_OwnerClientId = owner;
    object.m_PlayerObject = playerObject;
    object.m_Spawned = true;
    object.CollectNetComponents();
    object.m_SentParent = ParentNetworkId(object);
    object.m_SentActive = object.Object().ActiveSelf();
    m_Spawned[object.NetworkObjectId()] = &object;
    if (playerObject) {
        m_PlayerObjects[owner] = MakeRef(&object);
        for (NetworkClient& client : m_ConnectedClients) {
            if (client.clientId == owner) client.playerObject = MakeRef(&object);
        }
    }
    SendToClients(EncodeMessage(MakeSpawnRecord(object)));
    const Ref<ReplicatedObject> alive = MakeRef(&object);
    for (NetComponent* component : std::vector<NetComponent*>(object.NetComponents())) {
        if (alive.Get() == nullptr || !object.IsSpawned()) break;
        component->OnNetSpawn();
    }
}

void NetworkRuntime::SpawnSceneObjects(std::vector<ReplicatedObject*>& spawned) {
    Engine& engine = GetEngine();
    for (SceneObject* sceneObject : engine.Objects()) {
        auto* object = sceneObject->GetComponent<ReplicatedObject>();
        if (object == nullptr || !object->IsSceneObject() || object->IsSpawned()) continue;
        object->m_NetworkObjectId = m_NextObjectId++;
        object->m_OwnerClientId = kServerClientId;
        object->m_Spawned = true;
        object->CollectNetComponents();
        m_Spawned[object->NetworkObjectId()] = object;
        spawned.push_back(object);
    }
    for (ReplicatedObject* object : spawned) {
        object->m_SentParent = ParentNetworkId(*object);
        object->m_SentActive = object->Object().ActiveSelf();
    }
}

void NetworkRuntime::DespawnObject(ReplicatedObject& object, bool destroy) {
    if (!IsServer()) {
        GetEngine().GetLog().Error("Only the server despawns objects (" + object.Object().name + ")");
        return;
    }
    if (!object.IsSpawned()) return;
    FinishDespawn(object, destroy);
    if (destroy) DestroyLocalCopy(object);
}

void NetworkRuntime::FinishDespawn(ReplicatedObject& object, bool destroyOnClients) {
    const arena::NetworkObjectId id = object.NetworkObjectId();
    if (IsServer()) SendToClients(EncodeMessage(net_protocol::Despawn{id, destroyOnClients}));
    m_Spawned.erase(id);
    if (object.IsPlayerObject()) {
        const auto player = m_PlayerObjects.find(object.OwnerClientId());
        if (player != m_PlayerObjects.end() && player->second.Get() == &object) m_PlayerObjects.erase(player);
    }
    object.m_Spawned = false;
    for (NetComponent* component : std::vector<NetComponent*>(object.NetComponents())) component->OnNetDespawn();
}

void NetworkRuntime::DestroyLocalCopy(ReplicatedObject& object) {
    if (object.Object().IsDestroyed()) return;
    if (TemplateInstanceHandler* handler = m_TemplateHandlers.Find(object.SourceTemplate());
        handler != nullptr && !object.IsSceneObject()) {
        handler->Destroy(object);
        return;
    }
    GetEngine().Destroy(object.Object());
}

void NetworkRuntime::OnReplicatedObjectDestroyed(ReplicatedObject& object) {
    if (!object.IsSpawned()) return;
    const arena::NetworkObjectId id = object.NetworkObjectId();
    FinishDespawn(object, true);
    if (!IsServer() && IsListening()) m_LocallyGone.insert(id);
}

ReplicatedObject* NetworkRuntime::Instantiate(TemplateId templateId, ClientId owner, const glm::vec3& position,
                                              const glm::quat& rotation, std::string& error) {
    if (TemplateInstanceHandler* handler = m_TemplateHandlers.Find(templateId)) {
        ReplicatedObject* made = handler->Instantiate(owner, position, rotation);
        if (made == nullptr) error = "the handler of template " + std::to_string(templateId) + " gave no instance";
        if (made != nullptr) made->SetSourceTemplate(templateId);
        return made;
    }
    const Template* source = GetEngine().GetTemplates().Find(templateId);
    if (source == nullptr) {
        error = "unknown template " + std::to_string(templateId);
        return nullptr;
    }
    SceneObject& instance = GetEngine().CreateInstance(*source, position, rotation);
    auto* made = instance.GetComponent<ReplicatedObject>();
    if (made == nullptr) {
        error = "template " + source->Name() + " has no ReplicatedObject";
        GetEngine().Destroy(instance);
        return nullptr;
    }
    made->SetSourceTemplate(templateId);
    return made;
}

// ---------------------------------------------------------------------------------------------
// Approval and clients (server)

void NetworkRuntime::OnPeerConnected(ENetPeer* peer, std::uint32_t data) {
    ConfigurePeer(peer);
    net_protocol::ConnectData connect;
    if (!net_protocol::Decode(data, connect) || connect.protocolVersion != protocolVersion) {
        GetEngine().GetLog().Error("Refused a connection from " + UdpTransport::Describe(peer->address) +
                                   ": it speaks protocol version " + std::to_string(connect.protocolVersion) +
                                   ", this server speaks version " + std::to_string(protocolVersion));
        enet_peer_disconnect(peer, DisconnectFor(DisconnectReason::ProtocolMismatch, protocolVersion));
        return;
    }
    const ClientId clientId = m_NextClientId++;
    RemotePeer record;
    record.peer = peer;
    record.clientId = clientId;
    m_Peers.emplace(clientId, std::move(record));
}

void NetworkRuntime::DecideApproval(ClientId clientId, RemotePeer* peer, const ConnectionApprovalRequest& request) {
    ConnectionApprovalResponse response;
    if (connectionApproval && m_ApprovalHook) {
        m_ApprovalHook(request, response);
    } else {
        response.approved = true;
        response.createPlayerObject = true;
    }
    if (response.pending) {
        if (peer != nullptr) {
            peer->state = PeerState::AwaitingApproval;
            peer->request = request;
        } else {
            m_HostPendingRequest = request;
        }
        return;
    }
    Approve(clientId, peer, response);
}

void NetworkRuntime::ResolvePendingApproval(ClientId clientId, const ConnectionApprovalResponse& response) {
    if (!IsServer()) return;
    ConnectionApprovalResponse decided = response;
    decided.pending = false;
    if (clientId == kServerClientId && IsHost() && m_HostPendingRequest) {
        m_HostPendingRequest.reset();
        Approve(clientId, nullptr, decided);
        return;
    }
    RemotePeer* peer = FindPeer(clientId);
    if (peer == nullptr || peer->state != PeerState::AwaitingApproval) return;
    Approve(clientId, peer, decided);
}

void NetworkRuntime::Approve(ClientId clientId, RemotePeer* peer, const ConnectionApprovalResponse& response) {
    Log& log = GetEngine().GetLog();
    if (!response.approved) {
        log.Info(Describe(clientId) + " was not approved");
        if (peer != nullptr) {
            enet_peer_disconnect(peer->peer, DisconnectFor(DisconnectReason::NotApproved, protocolVersion));
            m_Peers.erase(clientId);
        } else {
            // The host's own client stays out; the session goes on as a dedicated server.
            m_Mode = Mode::Server;
        }
        return;
    }
    m_ConnectedClients.push_back({clientId, {}});
    if (peer != nullptr) {
        peer->state = PeerState::Synchronised;
        SendToPeer(peer->peer, EncodeMessage(net_protocol::ConnectionApproved{clientId}), net_protocol::kReliableChannel);
        net_protocol::SceneLoad sync;
        sync.sceneName = GetEngine().GetScenes().ActiveSceneName();
        sync.mode = LoadSceneMode::Single;
        for (const auto& [id, object] : m_Spawned) sync.spawns.push_back(MakeSpawnRecord(*object));
        peer->pendingLoads.push_back({sync.sceneName, false});
        SendToPeer(peer->peer, EncodeMessage(sync), net_protocol::kReliableChannel);
    }
    log.Info(Describe(clientId) + " connected");
    if (response.createPlayerObject) {
        const TemplateId character = response.playerTemplate.value_or(defaultPlayerTemplate);
        if (character == 0) {
            log.Info("No character template: " + Describe(clientId) + " gets no character");
        } else {
            std::string error;
            ReplicatedObject* player =
                Instantiate(character, clientId, response.position.value_or(glm::vec3(0.0f)),
                            response.rotation.value_or(glm::quat(1.0f, 0.0f, 0.0f, 0.0f)), error);
            if (player == nullptr) {
                log.Error("Cannot create the character of " + Describe(clientId) + ": " + error);
            } else {
                player->SpawnAsPlayerObject(clientId, false);
            }
        }
    }
    onClientConnected.Invoke(clientId);
}

void NetworkRuntime::OnPeerDisconnected(ENetPeer* peer) {
    RemotePeer* record = FindPeer(peer);
    if (record == nullptr) return;
    const ClientId clientId = record->clientId;
    const bool wasApproved = record->state == PeerState::Synchronised;
    m_Peers.erase(clientId);
    if (wasApproved) RemoveClient(clientId);
}

void NetworkRuntime::RemoveClient(ClientId clientId) {
    std::vector<Ref<ReplicatedObject>> owned;
    for (const auto& [id, object] : m_Spawned) {
        if (object->OwnerClientId() == clientId) owned.push_back(MakeRef(object));
    }
    for (const Ref<ReplicatedObject>& handle : owned) {
        if (ReplicatedObject* object = handle.Get()) DespawnObject(*object, true);
    }
    std::erase_if(m_ConnectedClients, [clientId](const NetworkClient& client) { return client.clientId == clientId; });
    m_PlayerObjects.erase(clientId);
    GetEngine().GetLog().Info(Describe(clientId) + " disconnected");
    onClientDisconnected.Invoke(clientId);
}

// ---------------------------------------------------------------------------------------------
// Scenes

void NetworkRuntime::LoadSceneForAll(const std::string& sceneName) {
    Log& log = GetEngine().GetLog();
    if (!IsServer()) {
        log.Error("Only the server loads a scene for every peer");
        return;
    }
    if (!GetEngine().GetScenes().HasScene(sceneName)) {
        log.Error("Scene '" + sceneName + "' is not in the scene list");
        return;
    }
    GetEngine().GetScenes().LoadSceneAsync(sceneName, LoadSceneMode::Single);
}

void NetworkRuntime::OnSceneLoaded(const std::string& sceneName, LoadSceneMode mode) {
    if (!IsServer()) return;
    std::vector<ReplicatedObject*> sceneObjects;
    SpawnSceneObjects(sceneObjects);
    net_protocol::SceneLoad message;
    message.sceneName = sceneName;
    message.mode = mode;
    for (const ReplicatedObject* object : sceneObjects) message.spawns.push_back(MakeSpawnRecord(*object));
    const std::vector<std::uint8_t> bytes = EncodeMessage(message);
    for (auto& [id, peer] : m_Peers) {
        if (peer.state != PeerState::Synchronised) continue;
        peer.pendingLoads.push_back({sceneName, true});
        SendToPeer(peer.peer, bytes, net_protocol::kReliableChannel);
    }
    for (ReplicatedObject* object : sceneObjects) {
        const Ref<ReplicatedObject> alive = MakeRef(object);
        for (NetComponent* component : std::vector<NetComponent*>(object->NetComponents())) {
            if (alive.Get() == nullptr || !object->IsSpawned()) break;
            component->OnNetSpawn();
        }
    }
    if (IsHost()) m_LoadComplete.Invoke(m_LocalClientId, sceneName, mode);
}

void NetworkRuntime::HandleSceneLoad(const net_protocol::SceneLoad& message) {
    SceneManager& scenes = GetEngine().GetScenes();
    if (!scenes.HasScene(message.sceneName)) {
        Drop("the server", MessageKind::SceneLoad, "unknown scene '" + message.sceneName + "'");
        return;
    }
    scenes.LoadScene(message.sceneName, message.mode);
    ApplySpawns(message.spawns);
    SendToPeer(GetTransport()->ServerPeer(),
               EncodeMessage(net_protocol::LoadComplete{message.sceneName, message.mode}),
               net_protocol::kReliableChannel);
}

void NetworkRuntime::ApplySpawns(const std::vector<net_protocol::SpawnRecord>& records) {
    std::unordered_map<std::uint64_t, ReplicatedObject*> sceneObjects;
    for (const net_protocol::SpawnRecord& record : records) {
        if (!record.isSceneObject) continue;
        for (SceneObject* sceneObject : GetEngine().Objects()) {
            auto* object = sceneObject->GetComponent<ReplicatedObject>();
            if (object != nullptr && object->IsSceneObject() && !object->IsSpawned()) {
                sceneObjects[object->SceneKey()] = object;
            }
        }
        break;
    }

    struct Applied {
        Ref<ReplicatedObject> object;
        const net_protocol::SpawnRecord* record;
    };
    std::vector<Applied> applied;
    for (const net_protocol::SpawnRecord& record : records) {
        const std::string id = std::to_string(record.networkObjectId);
        if (m_Spawned.contains(record.networkObjectId)) {
            Drop("the server", MessageKind::Spawn, "object " + id + " is already spawned");
            continue;
        }
        ReplicatedObject* object = nullptr;
        if (record.isSceneObject) {
            const auto found = sceneObjects.find(record.sceneKey);
            if (found == sceneObjects.end()) {
                Drop("the server", MessageKind::Spawn, "no scene object matches object " + id);
                    continue;
            }
            object = found->second;
            sceneObjects.erase(found);
        } else {
            std::string error;
            object = Instantiate(record.templateId, record.ownerClientId, record.pose.position, record.pose.rotation, error);
            if (object == nullptr) {
                Drop("the server", MessageKind::Spawn, "object " + id + ": " + error);
                    continue;
            }
        }
        object->CollectNetComponents();
        bool statesMatch = object->NetComponents().size() == record.componentStates.size();
        for (std::size_t i = 0; statesMatch && i < record.componentStates.size(); ++i) {
            PayloadReader reader(record.componentStates[i]);
            statesMatch = object->NetComponents()[i]->ReadState(reader);
        }
        if (!statesMatch) {
            Drop("the server", MessageKind::Spawn, "the state of object " + id + " does not match its components");
            if (!record.isSceneObject) DestroyLocalCopy(*object);
            continue;
        }
        object->m_NetworkObjectId = record.networkObjectId;
        object->m_OwnerClientId = record.ownerClientId;
        object->m_PlayerObject = record.isPlayerObject;
        object->destroyWithScene = record.destroyWithScene;
        object->m_Spawned = true;
        object->Object().SetActive(record.activeSelf);
        if (auto* sync = object->Object().GetComponent<NetworkTransform>()) sync->inLocalSpace = record.transformInLocalSpace;
        m_Spawned[record.networkObjectId] = object;
        m_LocallyGone.erase(record.networkObjectId);
        if (record.isPlayerObject) {
            m_PlayerObjects[record.ownerClientId] = MakeRef(object);
            for (NetworkClient& client : m_ConnectedClients) {
                if (client.clientId == record.ownerClientId) client.playerObject = MakeRef(object);
            }
        }
        applied.push_back({MakeRef(object), &record});
    }
    // Parents after every object of the batch exists, so order within it does not matter.
    for (const Applied& entry : applied) {
        ReplicatedObject* object = entry.object.Get();
        if (object == nullptr) continue;
        if (!ApplyParent(*object, entry.record->parentId, entry.record->pose)) {
            ApplyParent(*object, kNoNetworkObject, entry.record->pose);
        }
        if (!entry.record->isSceneObject && !entry.record->destroyWithScene &&
            object->GetTransform().Parent() == nullptr) {
            GetEngine().MarkPersistent(object->Object());
        }
    }
    for (const Applied& entry : applied) {
        ReplicatedObject* object = entry.object.Get();
        if (object == nullptr) continue;
        for (NetComponent* component : std::vector<NetComponent*>(object->NetComponents())) {
            if (entry.object.Get() == nullptr || !object->IsSpawned()) break;
            component->OnNetSpawn();
        }
    }
}

bool NetworkRuntime::ApplyParent(ReplicatedObject& object, arena::NetworkObjectId parentId,
                                 const net_protocol::Pose& pose) {
    Transform& transform = object.GetTransform();
    if (parentId == kNoNetworkObject) {
        transform.SetParent(nullptr, false);
        transform.SetPosition(pose.position);
        transform.SetRotation(pose.rotation);
        transform.localScale = pose.scale;
        object.m_SentParent = kNoNetworkObject;
        return true;
    }
    ReplicatedObject* parent = FindSpawned(parentId);
    if (parent == nullptr) return false;
    // A parent inside the object's own subtree would make a loop.
    for (const Transform* at = &parent->GetTransform(); at != nullptr; at = at->Parent()) {
        if (at == &transform) return false;
    }
    transform.SetParent(&parent->GetTransform(), false);
    transform.localPosition = pose.position;
    transform.localRotation = pose.rotation;
    transform.localScale = pose.scale;
    object.m_SentParent = parentId;
    return true;
}

void NetworkRuntime::DetectParentAndActiveChanges() {
    for (const auto& [id, object] : m_Spawned) {
        const arena::NetworkObjectId parent = ParentNetworkId(*object);
        if (parent != object->m_SentParent) {
            object->m_SentParent = parent;
            const Transform& transform = object->GetTransform();
            const net_protocol::Pose pose = parent != kNoNetworkObject ? LocalPose(transform) : WorldPose(transform);
            SendToClients(EncodeMessage(net_protocol::ParentChange{id, parent, pose}));
        }
        const bool active = object->Object().ActiveSelf();
        if (active != object->m_SentActive) {
            object->m_SentActive = active;
            SendToClients(EncodeMessage(net_protocol::ActiveChange{id, active}));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Receiving

void NetworkRuntime::ReceiveIncoming() {
    UdpTransport* transport = GetTransport();
    if (transport != nullptr) transport->LimitRetransmitTimeouts();
    ENetEvent event;
    while (IsListening() && transport != nullptr && transport->IsOpen() &&
           enet_host_service(transport->Host(), &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                if (IsServer()) {
                    OnPeerConnected(event.peer, event.data);
                } else {
                    m_EverConnected = true;
                    ConfigurePeer(event.peer);
                    SendToPeer(event.peer, EncodeMessage(net_protocol::ConnectionRequest{connectionPayload}),
                               net_protocol::kReliableChannel);
                }
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                const std::vector<std::uint8_t> bytes(event.packet->data, event.packet->data + event.packet->dataLength);
                const std::uint8_t channel = event.channelID;
                enet_packet_destroy(event.packet);
                HandlePacket(event.peer, channel, bytes);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
                if (IsServer()) {
                    OnPeerDisconnected(event.peer);
                } else {
                    net_protocol::DisconnectData disconnect;
                    net_protocol::Decode(event.data, disconnect);
                    const DisconnectReason reason = disconnect.reason;
                    Log& log = GetEngine().GetLog();
                    if (reason == DisconnectReason::ProtocolMismatch) {
                        log.Error("Connection refused by the server: it speaks protocol version " +
                                  std::to_string(disconnect.protocolVersion) + ", this client speaks version " +
                                  std::to_string(protocolVersion));
                    } else if (reason == DisconnectReason::NotApproved) {
                        log.Error("Connection refused by the server: not approved");
                    } else if (reason == DisconnectReason::ServerShutdown) {
                        log.Info("The server ended the session");
                    } else if (!m_EverConnected) {
                        log.Error("Could not connect to " + UdpTransport::Describe(event.peer->address));
                    } else {
                        log.Error("Lost the connection to the server");
                    }
                    EndSession(true);
                }
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
    if (!IsListening()) return;
    const double now = GetEngine().GetTime().time;
    const double delay = 2.0 / std::max(1.0f, transformTickRate);
    for (const auto& [id, object] : m_Spawned) {
        auto* sync = object->Object().GetComponent<NetworkTransform>();
        if (sync != nullptr && !object->IsOwner()) sync->Interpolate(now, delay);
    }
}

void NetworkRuntime::HandlePacket(ENetPeer* from, std::uint8_t channel, std::span<const std::uint8_t> bytes) {
    PayloadReader reader(bytes);
    std::uint8_t kindByte = 0;
    RemotePeer* sender = IsServer() ? FindPeer(from) : nullptr;
    if (IsServer() && sender == nullptr) return;
    const std::string fromText = sender != nullptr ? Describe(sender->clientId) : "the server";
    if (!reader.ReadByte(kindByte) || kindByte < static_cast<std::uint8_t>(MessageKind::ConnectionRequest) ||
        kindByte > static_cast<std::uint8_t>(MessageKind::Transforms)) {
        ++m_Stats.droppedMessages;
        GetEngine().GetLog().Error("Dropped a message of unknown kind from " + fromText);
        return;
    }
    const auto kind = static_cast<MessageKind>(kindByte);
    const bool transformChannel = channel == net_protocol::kTransformChannel;
    if (transformChannel != (kind == MessageKind::Transforms)) {
        Drop(fromText, kind, "it came on the wrong channel");
        return;
    }
    if (sender != nullptr) {
        HandleServerMessage(*sender, kind, reader);
    } else {
        HandleClientMessage(kind, reader);
    }
}

void NetworkRuntime::HandleServerMessage(RemotePeer& sender, MessageKind kind, PayloadReader& reader) {
    const std::string from = Describe(sender.clientId);
    const bool synchronised = sender.state == PeerState::Synchronised;
    switch (kind) {
        case MessageKind::ConnectionRequest: {
            net_protocol::ConnectionRequest message;
            if (sender.state != PeerState::AwaitingRequest) return Drop(from, kind, "it has asked already");
            if (!net_protocol::Decode(reader, message)) return Drop(from, kind, "malformed");
            sender.state = PeerState::AwaitingApproval;
            DecideApproval(sender.clientId, &sender, {sender.clientId, std::move(message.payload)});
            return;
        }
        case MessageKind::LoadComplete: {
            net_protocol::LoadComplete message;
            if (!synchronised) return Drop(from, kind, "it is not connected yet");
            if (!net_protocol::Decode(reader, message)) return Drop(from, kind, "malformed");
            auto& pending = sender.pendingLoads;
            const auto match = std::find_if(pending.begin(), pending.end(), [&](const PendingLoad& load) {
                return load.sceneName == message.sceneName;
            });
            if (match == pending.end()) return Drop(from, kind, "it was not asked to load '" + message.sceneName + "'");
            const bool report = match->report;
            pending.erase(pending.begin(), match + 1);
            if (report) m_LoadComplete.Invoke(sender.clientId, message.sceneName, message.mode);
            return;
        }
        case MessageKind::RemoteCall: {
            net_protocol::RemoteCall message;
            if (!synchronised) return Drop(from, kind, "it is not connected yet");
            if (!net_protocol::Decode(reader, message)) return Drop(from, kind, "malformed");
            DispatchRemoteCall(message, sender.clientId, RemoteCallKind::Server, from);
            return;
        }
        case MessageKind::Transforms: {
            net_protocol::TransformBatch message;
            if (!synchronised) return DropEarlyTransforms();
            if (!net_protocol::Decode(reader, message)) return Drop(from, kind, "malformed");
            HandleTransforms(message, sender.clientId, sender.clock);
            return;
        }
        default:
            return Drop(from, kind, "clients may not send it");
    }
}

void NetworkRuntime::HandleClientMessage(MessageKind kind, PayloadReader& reader) {
    const std::string from = "the server";
    if (kind == MessageKind::ConnectionApproved) {
        net_protocol::ConnectionApproved message;
        if (m_Approved) return Drop(from, kind, "this client is approved already");
        if (!net_protocol::Decode(reader, message)) return Drop(from, kind, "malformed");
        if (message.clientId == kServerClientId) return Drop(from, kind, "client id 0 is the server's");
        m_Approved = true;
        m_LocalClientId = message.clientId;
        m_ConnectedClients = {{message.clientId, {}}};
        GetEngine().GetLog().Info("Connected to the server as " + Describe(message.clientId));
        onClientConnected.Invoke(message.clientId);
        return;
    }
    if (!m_Approved) {
        if (kind == MessageKind::Transforms) return DropEarlyTransforms();
        return Drop(from, kind, "this client is not approved yet");
    }
    switch (kind) {
        case MessageKind::SceneLoad: {
            net_protocol::SceneLoad message;
            if (!net_protocol::Decode(reader, message)) return Drop(from, kind, "malformed");
            HandleSceneLoad(message);
            return;
        }
        case MessageKind::Spawn: {
            net_protocol::SpawnRecord message;
            if (!net_protocol::Decode(reader, message)) return Drop(from, kind, "malformed");
            ApplySpawns({message});
            return;
        }
        case MessageKind::Despawn: {
            net_protocol::Despawn message;
            if (!net_protocol::Decode(reader, message)) return Drop(from, kind, "malformed");
            ReplicatedObject* object = FindSpawned(message.networkObjectId);
            if (object == nullptr) {
                if (m_LocallyGone.erase(message.networkObjectId) > 0) return;
                return Drop(from, kind, "unknown object " + std::to_string(message.networkObjectId));
            }
            FinishDespawn(*object, message.destroy);
            if (!object->IsSceneObject() || message.destroy) DestroyLocalCopy(*object);
            return;
        }
        case MessageKind::Value: {
            net_protocol::ValueUpdate message;
            if (!net_protocol::Decode(reader, message)) return Drop(from, kind, "malformed");
            ReplicatedObject* object = FindSpawned(message.networkObjectId);
            if (object == nullptr) return Drop(from, kind, "unknown object " + std::to_string(message.networkObjectId));
            if (message.componentIndex >= object->NetComponents().size()) return Drop(from, kind, "no such component");
            NetComponent& component = *object->NetComponents()[message.componentIndex];
            if (message.valueIndex >= component.m_Values.size()) return Drop(from, kind, "no such value");
            PayloadReader value(message.value);
            if (!component.m_Values[message.valueIndex]->ReadValue(value, true, true)) {
                return Drop(from, kind, "the value does not match its type");
            }
            return;
        }
        case MessageKind::RemoteCall: {
            net_protocol::RemoteCall message;
            if (!net_protocol::Decode(reader, message)) return Drop(from, kind, "malformed");
            DispatchRemoteCall(message, kServerClientId, RemoteCallKind::Client, from);
            return;
        }
        case MessageKind::Parent: {
            net_protocol::ParentChange message;
            if (!net_protocol::Decode(reader, message)) return Drop(from, kind, "malformed");
            ReplicatedObject* object = FindSpawned(message.networkObjectId);
            if (object == nullptr) return Drop(from, kind, "unknown object " + std::to_string(message.networkObjectId));
            if (!ApplyParent(*object, message.parentId, message.pose)) {
                return Drop(from, kind, "parent " + std::to_string(message.parentId) + " is unknown or a child");
            }
            return;
        }
        case MessageKind::Active: {
            net_protocol::ActiveChange message;
            if (!net_protocol::Decode(reader, message)) return Drop(from, kind, "malformed");
            ReplicatedObject* object = FindSpawned(message.networkObjectId);
            if (object == nullptr) return Drop(from, kind, "unknown object " + std::to_string(message.networkObjectId));
            object->Object().SetActive(message.active);
            return;
        }
        case MessageKind::Transforms: {
            net_protocol::TransformBatch message;
            if (!net_protocol::Decode(reader, message)) return Drop(from, kind, "malformed");
            HandleTransforms(message, std::nullopt, m_ServerClock);
            return;
        }
        default:
            return Drop(from, kind, "the server may not send it");
    }
}

// ---------------------------------------------------------------------------------------------
// Transforms

void NetworkRuntime::HandleTransforms(const net_protocol::TransformBatch& batch, std::optional<ClientId> sender,
                                      PeerClock& clock) {
    ++m_Stats.transformBatchesReceived;
    const double now = GetEngine().GetTime().time;
    const double stateTime = clock.ToLocal(batch.sendTimeMs, now);
    const double tick = 1.0 / std::max(1.0f, transformTickRate);
    const std::string from = sender ? Describe(*sender) : "the server";
    std::string problem;
    for (const net_protocol::TransformEntry& entry : batch.entries) {
        ReplicatedObject* object = FindSpawned(entry.networkObjectId);
        auto* sync = object != nullptr ? object->Object().GetComponent<NetworkTransform>() : nullptr;
        if (sync == nullptr) {
            // Transforms travel unreliably and routinely cross the despawn of their object (a
            // pooled bullet that just hit something), so this is no fault of the sender.
            ++m_Stats.droppedMessages;
            if (logLevel <= NetworkLogLevel::Developer) {
                GetEngine().GetLog().Info("Skipped a transform from " + from + " for object " +
                                          std::to_string(entry.networkObjectId) + ", which is not spawned here");
            }
            continue;
        }
        const bool rightful = sender ? object->OwnerClientId() == *sender : !object->IsOwner();
        if (!rightful) {
            if (problem.empty()) problem = "it does not own object " + std::to_string(entry.networkObjectId);
            continue;
        }
        ++m_Stats.transformEntriesReceived;
        sync->ReceiveEntry(entry, stateTime, tick);
        m_RelayRestarted = m_RelayRestarted || (IsServer() && sync->m_RelayRestart);
    }
    if (!problem.empty()) Drop(from, MessageKind::Transforms, problem);
}

void NetworkRuntime::SendTransforms(bool restartsOnly) {
    if (IsClient() && !IsConnectedClient()) return;
    const double now = GetEngine().GetTime().time;
    struct Outgoing {
        net_protocol::TransformEntry entry;
        // The client whose own object this is; it is not sent back to it.
        std::optional<ClientId> owner;
    };
    std::vector<Outgoing> outgoing;
    for (const auto& [id, object] : m_Spawned) {
        auto* sync = object->Object().GetComponent<NetworkTransform>();
        if (sync == nullptr || (restartsOnly && !sync->m_RelayRestart)) continue;
        if (object->IsOwner()) {
            if (auto entry = sync->BuildOwnerEntry(now)) outgoing.push_back({*entry, std::nullopt});
        } else if (IsServer()) {
            if (auto entry = sync->TakeRelayEntry(now)) outgoing.push_back({*entry, object->OwnerClientId()});
        }
    }
    if (outgoing.empty()) return;
    const auto sendTime = static_cast<std::uint32_t>(std::llround(now * 1000.0));

    auto sendBatches = [&](ENetPeer* peer, std::optional<ClientId> receiver) {
        PayloadWriter writer;
        auto begin = [&] {
            writer = PayloadWriter();
            net_protocol::Encode(writer, net_protocol::TransformBatchHeader{sendTime});
        };
        auto flush = [&] {
            if (writer.Size() <= net_protocol::TransformBatchHeader::kEncodedSize) return;
            SendToPeer(peer, writer.Bytes(), net_protocol::kTransformChannel);
            ++m_Stats.transformBatchesSent;
        };
        begin();
        for (const Outgoing& item : outgoing) {
            if (receiver && item.owner && *item.owner == *receiver) continue;
            net_protocol::EncodeEntry(writer, item.entry);
            ++m_Stats.transformEntriesSent;
            if (writer.Size() >= kTransformBatchLimit) {
                flush();
                begin();
            }
        }
        flush();
    };
    if (IsServer()) {
        for (auto& [id, peer] : m_Peers) {
            if (peer.state == PeerState::Synchronised) sendBatches(peer.peer, id);
        }
    } else {
        sendBatches(GetTransport()->ServerPeer(), std::nullopt);
    }
}

void NetworkRuntime::SendOutgoing() {
    if (!IsListening()) return;
    if (IsServer()) DetectParentAndActiveChanges();
    const double interval = 1.0 / std::max(1.0f, transformTickRate);
    m_TransformClock += GetEngine().GetTime().deltaTime;
    if (m_TransformClock >= interval) {
        // A long frame sends once, not a burst of catch-up ticks.
        m_TransformClock = std::fmod(m_TransformClock, interval);
        SendTransforms(false);
    } else if (m_RelayRestarted) {
        // A client's object setting off is passed on in the frame it arrives: waiting for the tick
        // would add up to a tick to what the other players see. Steady motion keeps to the tick.
        SendTransforms(true);
    }
    m_RelayRestarted = false;
    if (UdpTransport* transport = GetTransport(); transport != nullptr && transport->IsOpen()) {
        enet_host_flush(transport->Host());
    }
}

}  // namespace arena
