#pragma once

#include <chrono>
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
#include "platform/net/connection_approval.h"
#include "platform/net/instance_factory.h"
#include "platform/net/message_router.h"
#include "platform/net/net_ids.h"
#include "platform/net/net_protocol.h"
#include "platform/net/network_client.h"
#include "platform/net/network_stats.h"
#include "platform/net/remote_call_router.h"
#include "platform/net/remote_call_table.h"
#include "platform/net/replication_manager.h"
#include "platform/net/scene_sync.h"
#include "platform/net/session_manager.h"
#include "platform/net/template_handler_registry.h"
#include "platform/net/traffic_log.h"
#include "platform/net/transform_sync.h"

namespace arena {

class NetComponent;
class ReplicatedObject;
class UdpTransport;

// How much of its own doings the runtime writes to the log.
enum class NetworkLogLevel { Developer = 0, Normal = 1, Error = 2, Nothing = 3 };

// The network session of one engine over ENet: host (server and local client at once),
// dedicated server or client. It lives on the network root object next to its UdpTransport,
// is the engine's NetworkSession while it exists, and runs entirely on the main thread:
// traffic is read at the start of every frame and sent at the network tick, never blocking.
//
// The work is done by its parts: the session (peers, approval, clients), replication (spawned
// objects, values, parents and active flags), scene loading for all peers, remote calls and
// transform sync; this class starts and ends the session and drives them from the frame loop.
class NetworkRuntime : public Component, public NetworkSession {
public:
    NetworkRuntime();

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
    // The name this peer's player asks for when joining (or hosting); the server cleans it.
    std::string playerName;
    NetworkLogLevel logLevel = NetworkLogLevel::Normal;
    // How often this peer sends at most, per second: everything queued since the last tick
    // (transforms, values, calls, spawns and despawns) leaves at once, in order, as one datagram
    // to each peer when it fits. After a quiet spell the next message goes at the end of its frame.
    float networkTickRate = 25.0f;
    // A peer that has acknowledged nothing for this long is taken as gone.
    std::uint32_t peerTimeoutMs = 5000;
    // The most network events one frame handles.
    static constexpr int kMaxEventsPerFrame = 4096;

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

    bool IsServer() const { return m_Session.IsServer(); }
    bool IsClient() const { return m_Session.IsClient(); }
    bool IsHost() const { return m_Session.IsHost(); }
    bool IsListening() const override { return m_Session.IsListening(); }
    // A client that the server has approved (always true on a host).
    bool IsConnectedClient() const { return m_Session.IsConnectedClient(); }
    ClientId LocalClientId() const { return m_Session.LocalClientId(); }
    // The local client and its character, or null when this peer is no approved client.
    const NetworkClient* LocalClient() const;

    // On the server: every approved client in approval order, the host's own first (id 0).
    // On a client: its own entry alone.
    const std::vector<NetworkClient>& ConnectedClientsList() const { return m_Session.ConnectedClients(); }
    std::vector<ClientId> ConnectedClientIds() const { return m_Session.ConnectedClientIds(); }
    std::size_t ConnectedClientCount() const override { return m_Session.ConnectedClients().size(); }
    ReplicatedObject* GetPlayerObject(ClientId clientId) const;
    // Server: the unique, cleaned name it gave an approved client; empty for any other id.
    std::string PlayerNameOf(ClientId clientId) const { return m_Session.PlayerNameOf(clientId); }
    // Client: why its last session ended (or its last start failed); cause None before any.
    const SessionEnd& LastSessionEnd() const { return m_LastEnd; }
    // ENet's smoothed round trip in milliseconds: on the server to that client's peer (0 for the
    // host's own client), on a client to the server for its own id. Unset when there is no link.
    std::optional<std::uint32_t> RoundTripMs(ClientId clientId) const;
    // Server: a remote client's address as "a.b.c.d:port"; empty for the host's own or none.
    std::string AddressOf(ClientId clientId) const { return m_Session.AddressOf(clientId); }
    // Server: sends a remote client away at once (its objects despawned), telling it so; false
    // when the id names no remote client.
    bool Kick(ClientId clientId) { return m_Session.Kick(clientId); }

    const std::map<arena::NetworkObjectId, ReplicatedObject*>& SpawnedObjects() const { return m_Replication.Spawned(); }
    ReplicatedObject* FindSpawned(arena::NetworkObjectId id) const { return m_Replication.FindSpawned(id); }
    bool SpawningWithScene() const { return m_Replication.SpawningWithScene(); }

    TemplateHandlerRegistry& TemplateHandlers() { return m_Factory.Handlers(); }

    // Server: completes a decision that the hook left pending.
    void ResolvePendingApproval(ClientId clientId, const ConnectionApprovalResponse& response);

    // Server: loads the scene in single mode here and on every client; LoadComplete follows
    // once per peer (the host's own client included) when its load is done.
    void LoadSceneForAll(const std::string& sceneName) override;
    // The clients stay in their scene; a server's scene objects there are not spawned.
    void LoadSceneHere(int buildIndex) override;
    Event<std::uint64_t, const std::string&, LoadSceneMode>& LoadComplete() override { return m_LoadComplete; }

    // Server: a client was approved / left. Client: this peer was approved / its session ended.
    Event<ClientId> onClientConnected;
    Event<ClientId> onClientDisconnected;
    // Client: the session ended without Shutdown being asked for (server gone, refused,
    // unreachable); LastSessionEnd says why. The application returns to its start menu on it.
    Event<> onConnectionLost;

    using Stats = NetworkStats;
    const Stats& GetStats() const { return m_Traffic.Counts(); }
    const TrafficLog& Traffic() const { return m_Traffic; }

    // Frame hooks, called by the network system: traffic in at the start of a frame, out at the
    // end of the frames that reach a network tick, and the copies this peer does not own moved to their interpolated poses once a frame.
    void ReceiveIncoming();
    void SendOutgoing();
    // How long until the next frame would send a network tick; zero when it is due or when
    // nothing waits to go (the tick then goes with the first frame that has something).
    std::chrono::nanoseconds UntilNextTick() const;
    // How long a dedicated server may sleep before its next frame: until its next network tick
    // and its next fixed step. What it does between ticks reaches nobody sooner, and a wake for
    // every fixed step costs a context switch and a cold cache each time.
    std::chrono::nanoseconds UntilServerFrame() const;
    void InterpolateRemoteCopies();

    // Used by the replicated objects and their networked components.
    void SpawnObject(ReplicatedObject& object, ClientId owner, bool destroyWithScene, bool playerObject);
    void DespawnObject(ReplicatedObject& object, bool destroy);
    void OnReplicatedObjectDestroyed(ReplicatedObject& object);
    void SendValue(const ReplicatedObject& object, std::uint16_t componentIndex, std::uint16_t valueIndex,
                   std::span<const std::uint8_t> value);
    void SendServerRpc(const NetComponent& from, std::uint32_t messageId, std::type_index signature,
                       const std::vector<std::uint8_t>& payload);
    void SendClientRpc(const NetComponent& from, std::uint32_t messageId, std::type_index signature,
                       const std::vector<std::uint8_t>& payload, const ClientRpcParams& params);

    void OnCreate() override;
    void OnDestroyed() override;

private:
    struct Slot {
        NetworkRuntime* runtime = nullptr;
    };

    bool StartListening(SessionMode mode);
    void EndSession(bool notifyLost);

    SessionEnd m_LastEnd;
    // Time since the last network tick, up to one tick.
    double m_TickClock = 0.0;
    // Client: its last batch carried none of its own states, only acknowledgements.
    bool m_OwnQuiet = false;
    ConnectionApprovalHook m_ApprovalHook;
    UdpTransport* m_Transport = nullptr;
    Event<std::uint64_t, const std::string&, LoadSceneMode> m_LoadComplete;
    TrafficLog m_Traffic;
    InstanceFactory m_Factory;
    SessionManager m_Session;
    ReplicationManager m_Replication;
    SceneSync m_Scenes;
    RemoteCallRouter m_Calls;
    TransformSync m_Transforms;
    MessageRouter m_Router;
};

}  // namespace arena
