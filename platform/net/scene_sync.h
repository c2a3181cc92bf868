#pragma once

#include <string>

#include "platform/core/event.h"
#include "platform/core/scene_manager.h"
#include "platform/net/net_protocol.h"

namespace arena {

class NetworkRuntime;
class ReplicationManager;
class SessionManager;
class TrafficLog;
struct RemotePeer;

// Networked scene loading: the server loads a scene on itself and every client and hears from
// each when its load is done; a late joiner gets the current scene with every spawned object.
class SceneSync {
public:
    SceneSync(NetworkRuntime& runtime, SessionManager& session, ReplicationManager& replication, TrafficLog& traffic)
        : m_Runtime(runtime), m_Session(session), m_Replication(replication), m_Traffic(traffic) {}

    // Follows the engine's scene loads from now on / no more.
    void Subscribe();
    void Unsubscribe();

    // Server.
    void LoadSceneForAll(const std::string& sceneName);
    // Any peer: this peer alone; a server tells its clients nothing of it.
    void LoadSceneHere(int buildIndex);
    void SendLateJoin(RemotePeer& peer);
    void OnLoadComplete(RemotePeer& sender, const net_protocol::LoadComplete& message);

    // Client.
    void OnSceneLoad(const net_protocol::SceneLoad& message);

private:
    void OnSceneLoaded(const std::string& sceneName, LoadSceneMode mode);

    NetworkRuntime& m_Runtime;
    SessionManager& m_Session;
    ReplicationManager& m_Replication;
    TrafficLog& m_Traffic;
    Event<const std::string&, LoadSceneMode>::Token m_SceneLoadedToken = 0;
    bool m_LoadingHere = false;
};

}  // namespace arena
