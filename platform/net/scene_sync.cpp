/*
 * Keeps clients on the server's scenes. When a scene finishes loading on the server, its networked
 * objects are spawned and sent with the scene name in one message; a client loads that scene,
 * applies the spawns and answers. Each peer's pending loads pair those answers with requests and
 * tell whether to report them, which is not done for a late joiner's first load.
 */
#include "platform/net/scene_sync.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"
#include "platform/net/replication_manager.h"
#include "platform/net/session_manager.h"
#include "platform/net/traffic_log.h"

namespace arena {

void SceneSync::Subscribe() {
    m_SceneLoadedToken = m_Runtime.GetEngine().GetScenes().sceneLoaded.Subscribe(
        [this](const std::string& sceneName, LoadSceneMode mode) { OnSceneLoaded(sceneName, mode); });
}

void SceneSync::Unsubscribe() { m_Runtime.GetEngine().GetScenes().sceneLoaded.Unsubscribe(m_SceneLoadedToken); }

// Sends nothing itself. Clients are told from OnSceneLoaded once the server's own load is done,
// because the message needs the ids of the scene's objects.
void SceneSync::LoadSceneForAll(const std::string& sceneName) {
    Log& log = m_Traffic.GetLog();
    if (!m_Session.IsServer()) {
        log.Error("Only the server loads a scene for every peer");
        return;
    }
    SceneManager& scenes = m_Runtime.GetEngine().GetScenes();
    if (!scenes.HasScene(sceneName)) {
        log.Error("Scene '" + sceneName + "' is not in the scene list");
        return;
    }
    scenes.LoadSceneAsync(sceneName, LoadSceneMode::Single);
}

void SceneSync::LoadSceneHere(int buildIndex) {
    // The flag makes OnSceneLoaded ignore a load event raised during this call, so the scene is
    // neither spawned nor announced.
    m_LoadingHere = true;
    m_Runtime.GetEngine().GetScenes().LoadScene(buildIndex, LoadSceneMode::Single);
    m_LoadingHere = false;
}

void SceneSync::OnSceneLoaded(const std::string& sceneName, LoadSceneMode mode) {
    if (!m_Session.IsServer() || m_LoadingHere) return;
    const std::vector<ReplicatedObject*> sceneObjects = m_Replication.SpawnSceneObjects();
    net_protocol::SceneLoad message;
    message.sceneName = sceneName;
    message.mode = mode;
    for (const ReplicatedObject* object : sceneObjects) message.spawns.push_back(m_Replication.MakeSpawnRecord(*object));
    const std::vector<std::uint8_t> bytes = net_protocol::ToBytes(message);
    for (auto& [id, peer] : m_Session.Peers()) {
        // Other peers are skipped here; SendLateJoin gives a peer the active scene and everything
        // spawned.
        if (peer.state != PeerState::Synchronised) continue;
        peer.AwaitLoad({sceneName, true});
        m_Session.SendToPeer(peer.peer, bytes, net_protocol::kReliableChannel);
    }
    // Hooks run after the sends, so what they change follows the records instead of being in them.
    for (ReplicatedObject* object : sceneObjects) ReplicationManager::RunSpawnHooks(*object);
    if (m_Session.IsHost()) m_Runtime.LoadComplete().Invoke(m_Session.LocalClientId(), sceneName, mode);
}

void SceneSync::SendLateJoin(RemotePeer& peer) {
    net_protocol::SceneLoad sync;
    sync.sceneName = m_Runtime.GetEngine().GetScenes().ActiveSceneName();
    sync.mode = LoadSceneMode::Single;
    // Covers run-time objects as well as scene objects, with their current state.
    for (const auto& [id, object] : m_Replication.Spawned()) sync.spawns.push_back(m_Replication.MakeSpawnRecord(*object));
    peer.AwaitLoad({sync.sceneName, false});
    m_Session.SendToPeer(peer.peer, net_protocol::ToBytes(sync), net_protocol::kReliableChannel);
}

void SceneSync::OnLoadComplete(RemotePeer& sender, const net_protocol::LoadComplete& message) {
    auto& pending = sender.pendingLoads;
    const auto match = std::find_if(pending.begin(), pending.end(),
                                    [&](const PendingLoad& load) { return load.sceneName == message.sceneName; });
    if (match == pending.end()) {
        m_Traffic.Drop("client " + std::to_string(sender.clientId), net_protocol::MessageKind::LoadComplete,
                       "it was not asked to load '" + message.sceneName + "'");
        return;
    }
    // Copied before the erase, which invalidates the iterator.
    const bool report = match->report;
    // Earlier entries go too: with A, B and C pending, an answer for B leaves only C, and a later
    // answer for A is dropped.
    pending.erase(pending.begin(), match + 1);
    if (report) m_Runtime.LoadComplete().Invoke(sender.clientId, message.sceneName, message.mode);
}

void SceneSync::OnSceneLoad(const net_protocol::SceneLoad& message) {
    SceneManager& scenes = m_Runtime.GetEngine().GetScenes();
    if (!scenes.HasScene(message.sceneName)) {
        m_Traffic.Drop("the server", net_protocol::MessageKind::SceneLoad, "unknown scene '" + message.sceneName + "'");
        return;
    }
    // The scene must be loaded before the spawns are applied, as scene records are matched to
    // objects found in it. The answer goes last, once the copies exist.
    scenes.LoadScene(message.sceneName, message.mode);
    m_Replication.ApplySpawns(message.spawns, true);
    m_Session.SendToServer(net_protocol::ToBytes(net_protocol::LoadComplete{message.sceneName, message.mode}),
                           net_protocol::kReliableChannel);
}

}  // namespace arena
