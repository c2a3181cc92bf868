#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <typeindex>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/network_session.h"
#include "platform/core/ref.h"
#include "platform/core/template.h"
#include "platform/net/client_rpc_params.h"
#include "platform/net/net_ids.h"
#include "platform/net/net_protocol.h"
#include "platform/net/remote_call_table.h"
#include "platform/net/template_handler_registry.h"

typedef struct _ENetPeer ENetPeer;

namespace arena {

class NetComponent;
class NetworkTransform;
class PayloadReader;
class ReplicatedObject;
class UdpTransport;

// What a joining client asks with: its id on the server and the bytes it sent along.
struct ConnectionApprovalRequest {
    ClientId clientNetworkId = 0;
    std::vector<std::uint8_t> payload;
};

// The approval hook's decision. Unset position and rotation place the character at the origin,
// unrotated; an unset template means the runtime's default character template. A pending
// decision is completed later with NetworkRuntime::ResolvePendingApproval.
struct ConnectionApprovalResponse {
    bool approved = false;
    bool createPlayerObject = false;
    std::optional<glm::vec3> position;
    std::optional<glm::quat> rotation;
    std::optional<TemplateId> playerTemplate;
    bool pending = false;
};

using ConnectionApprovalHook =
    std::function<void(const ConnectionApprovalRequest&, ConnectionApprovalResponse&)>;

// A connected client as the runtime lists it.
struct NetworkClient {
    ClientId clientId = 0;
    Ref<ReplicatedObject> playerObject;
};

// How much of its own doings the runtime writes to the log.
enum class NetworkLogLevel { Developer = 0, Normal = 1, Error = 2, Nothing = 3 };

// The network session of one engine over ENet: host (server and local client at once),
// dedicated server or client. It lives on the network root object next to its UdpTransport,
// is the engine's NetworkSession while it exists, and runs entirely on the main thread:
// traffic is read at the start of every frame and sent at its end, never blocking.
class NetworkRuntime : public Component, public NetworkSession {
public:
    // Asked on the server for every client that wants to join, the host's own client included.
    // Without a hook every client is approved and gets a character object.
    void SetConnectionApprovalHook(ConnectionApprovalHook hook) { m_ApprovalHook = std::move(hook); }
    const ConnectionApprovalHook& GetConnectionApprovalHook() const { return m_ApprovalHook; }

    // Settings.
    // Without approval every client is let in with a character at the origin.
    bool connectionApproval = true;
    // The character template for approved clients whose response names none (0: no character).
    TemplateId defaultPlayerTemplate = 0;
    // The bytes a client sends along with its connection request.
    std::vector<std::uint8_t> connectionPayload;
    NetworkLogLevel logLevel = NetworkLogLevel::Normal;
    // How often owners send their changed transforms, per second.
    float transformTickRate = 20.0f;
    // A peer that has acknowledged nothing for this long is taken as gone.
    std::uint32_t peerTimeoutMs = 5000;
    // Sent when connecting; a server refuses clients of another version.
    std::uint32_t protocolVersion = net_protocol::kProtocolVersion;

    static NetworkRuntime* Current(Engine& engine);

    UdpTransport* GetTransport() const;
    void SetTransport(UdpTransport* transport) { m_Transport = transport; }

    bool StartHost();
    bool StartServer();
    bool StartClient();
    // Ends the session at once: the flags read false when it returns. Queued messages are sent
    // first unless discarded; spawned objects are despawned (run-time ones destroyed).
    void Shutdown(bool discardMessageQueue = false);

    bool IsServer() const { return m_Mode == Mode::Server || m_Mode == Mode::Host; }
    bool IsClient() const { return m_Mode == Mode::Client || m_Mode == Mode::Host; }
    bool IsHost() const { return m_Mode == Mode::Host; }
    bool IsListening() const override { return m_Mode != Mode::Off; }
    // A client that the server has approved (always true on a host).
    bool IsConnectedClient() const { return m_Mode == Mode::Host || (m_Mode == Mode::Client && m_Approved); }
    ClientId LocalClientId() const { return m_LocalClientId; }
    // The local client and its character, or null when this peer is no approved client.
    const NetworkClient* LocalClient() const;

    // On the server: every approved client in approval order, the host's own first (id 0).
    // On a client: its own entry alone.
    const std::vector<NetworkClient>& ConnectedClientsList() const { return m_ConnectedClients; }
    std::vector<ClientId> ConnectedClientIds() const;
    std::size_t ConnectedClientCount() const override { return m_ConnectedClients.size(); }
    ReplicatedObject* GetPlayerObject(ClientId clientId) const;
    // ENet's smoothed round trip in milliseconds: on the server to that client's peer (0 for the
    // host's own client), on a client to the server for its own id. Unset when there is no link.
    std::optional<std::uint32_t> RoundTripMs(ClientId clientId) const;

    const std::map<arena::NetworkObjectId, ReplicatedObject*>& SpawnedObjects() const { return m_Spawned; }
    ReplicatedObject* FindSpawned(arena::NetworkObjectId id) const;

    TemplateHandlerRegistry& TemplateHandlers() { return m_TemplateHandlers; }

    // Server: completes a decision that the hook left pending.
    void ResolvePendingApproval(ClientId clientId, const ConnectionApprovalResponse& response);

    // Server: loads the scene in single mode here and on every client; LoadComplete follows
    // once per peer (the host's own client included) when its load is done.
    void LoadSceneForAll(const std::string& sceneName) override;
    Event<std::uint64_t, const std::string&, LoadSceneMode>& LoadComplete() override { return m_LoadComplete; }

    // Server: a client was approved / left. Client: this peer was approved / its session ended.
    Event<ClientId> onClientConnected;
    Event<ClientId> onClientDisconnected;
    // Client: the session ended without Shutdown being asked for (server gone, refused,
    // unreachable). The application returns to its start menu on it.
    Event<> onConnectionLost;

    struct Stats {
        std::uint64_t transformBatchesSent = 0;
        std::uint64_t transformBatchesReceived = 0;
        std::uint64_t transformEntriesSent = 0;
        std::uint64_t transformEntriesReceived = 0;
        std::uint64_t droppedMessages = 0;
        // Calls from clients for objects despawned while the call was on its way; not errors.
        std::uint64_t callsForDespawnedObjects = 0;
        // Transforms that overtook, on their unreliable channel, the reliable messages that
        // establish the session; the next ones carry the same motion. Not errors either.
        std::uint64_t earlyTransformBatches = 0;
    };
    const Stats& GetStats() const { return m_Stats; }

    // Frame hooks, called by the network system.
    void ReceiveIncoming();
    void SendOutgoing();

    void OnCreate() override;
    void OnDestroyed() override;

private:
    friend class NetComponent;
    friend class ReplicatedObject;
    friend class NetworkTransform;

    enum class Mode { Off, Server, Host, Client };
    enum class PeerState { AwaitingRequest, AwaitingApproval, Synchronised };
    struct Slot {
        NetworkRuntime* runtime = nullptr;
    };
    // Maps a sender's clock onto ours, so transform states are spaced as they were sent.
    struct PeerClock {
        bool known = false;
        double offset = 0.0;
        double ToLocal(std::uint32_t sendTimeMs, double now);
    };
    struct PendingLoad {
        std::string sceneName;
        // A scene switch is reported through LoadComplete; a late joiner's first load is not.
        bool report = false;
    };
    struct RemotePeer {
        ENetPeer* peer = nullptr;
        ClientId clientId = 0;
        PeerState state = PeerState::AwaitingRequest;
        ConnectionApprovalRequest request;
        std::vector<PendingLoad> pendingLoads;
        PeerClock clock;
    };

    // Lifecycle.
    bool StartListening(Mode mode);
    void EndSession(bool notifyLost);
    void DespawnEverything();

    // Server side.
    void OnPeerConnected(ENetPeer* peer, std::uint32_t data);
    void OnPeerDisconnected(ENetPeer* peer);
    void Approve(ClientId clientId, RemotePeer* peer, const ConnectionApprovalResponse& response);
    void DecideApproval(ClientId clientId, RemotePeer* peer, const ConnectionApprovalRequest& request);
    void RemoveClient(ClientId clientId);
    void SpawnSceneObjects(std::vector<ReplicatedObject*>& spawned);
    void OnSceneLoaded(const std::string& sceneName, LoadSceneMode mode);
    RemotePeer* FindPeer(ENetPeer* peer);
    RemotePeer* FindPeer(ClientId clientId);
    void ConfigurePeer(ENetPeer* peer) const;
    arena::NetworkObjectId ParentNetworkId(const ReplicatedObject& object) const;
    ReplicatedObject* Instantiate(TemplateId templateId, ClientId owner, const glm::vec3& position,
                                  const glm::quat& rotation, std::string& error);
    void SendToPeer(ENetPeer* peer, const std::vector<std::uint8_t>& bytes, std::uint8_t channel);
    void SendToClients(const std::vector<std::uint8_t>& bytes);
    net_protocol::SpawnRecord MakeSpawnRecord(const ReplicatedObject& object) const;
    void DetectParentAndActiveChanges();

    // Both sides.
    void HandlePacket(ENetPeer* from, std::uint8_t channel, std::span<const std::uint8_t> bytes);
    void HandleServerMessage(RemotePeer& sender, net_protocol::MessageKind kind, PayloadReader& reader);
    void HandleClientMessage(net_protocol::MessageKind kind, PayloadReader& reader);
    void HandleSceneLoad(const net_protocol::SceneLoad& message);
    void ApplySpawns(const std::vector<net_protocol::SpawnRecord>& records);
    bool ApplyParent(ReplicatedObject& object, arena::NetworkObjectId parentId, const net_protocol::Pose& pose);
    void HandleTransforms(const net_protocol::TransformBatch& batch, std::optional<ClientId> sender,
                          PeerClock& clock);
    void DispatchRemoteCall(const net_protocol::RemoteCall& call, ClientId sender, RemoteCallKind expected,
                            const std::string& from);
    void Drop(const std::string& from, net_protocol::MessageKind kind, const std::string& reason);
    void DropEarlyTransforms();
    std::string Describe(ClientId clientId) const;

    // Used by the replicated objects and components.
    void OnReplicatedObjectDestroyed(ReplicatedObject& object);
    void SpawnObject(ReplicatedObject& object, ClientId owner, bool destroyWithScene, bool playerObject);
    void DespawnObject(ReplicatedObject& object, bool destroy);
    void FinishDespawn(ReplicatedObject& object, bool destroyOnClients);
    void DestroyLocalCopy(ReplicatedObject& object);
    void SendValue(const ReplicatedObject& object, std::uint16_t componentIndex, std::uint16_t valueIndex,
                   std::span<const std::uint8_t> value);
    void SendServerRpc(const NetComponent& from, std::uint32_t messageId, std::type_index signature,
                       const std::vector<std::uint8_t>& payload);
    void SendClientRpc(const NetComponent& from, std::uint32_t messageId, std::type_index signature,
                       const std::vector<std::uint8_t>& payload, const ClientRpcParams& params);
    // restartsOnly: just the relays of client objects that have set off again after standing still.
    void SendTransforms(bool restartsOnly);
    bool LogsAtNormal() const { return logLevel <= NetworkLogLevel::Normal; }

    ConnectionApprovalHook m_ApprovalHook;
    UdpTransport* m_Transport = nullptr;
    Mode m_Mode = Mode::Off;
    bool m_Approved = false;
    bool m_EverConnected = false;
    ClientId m_LocalClientId = kServerClientId;
    ClientId m_NextClientId = 1;
    arena::NetworkObjectId m_NextObjectId = 1;
    std::vector<NetworkClient> m_ConnectedClients;
    std::map<ClientId, RemotePeer> m_Peers;
    std::optional<ConnectionApprovalRequest> m_HostPendingRequest;
    PeerClock m_ServerClock;
    std::map<arena::NetworkObjectId, ReplicatedObject*> m_Spawned;
    std::map<ClientId, Ref<ReplicatedObject>> m_PlayerObjects;
    // Client: objects that went away here before the server's despawn for them arrived.
    std::set<arena::NetworkObjectId> m_LocallyGone;
    TemplateHandlerRegistry m_TemplateHandlers;
    Event<std::uint64_t, const std::string&, LoadSceneMode> m_LoadComplete;
    Event<const std::string&, LoadSceneMode>::Token m_SceneLoadedToken = 0;
    double m_TransformClock = 0.0;
    bool m_RelayRestarted = false;
    Stats m_Stats;
};

}  // namespace arena
