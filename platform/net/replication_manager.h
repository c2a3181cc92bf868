#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/ref.h"
#include "platform/core/template.h"
#include "platform/net/net_ids.h"
#include "platform/net/net_protocol.h"

namespace arena {

class InstanceFactory;
class NetworkRuntime;
class ReplicatedObject;
class SceneObject;
class SessionManager;
class TrafficLog;
class Transform;
class TransformSync;

// The spawned objects of the session and everything that keeps their copies alike: spawning
// and despawning (the server decides, clients follow), the spawn records a copy is made from,
// replicated values, and the parent and active flag of each object.
class ReplicationManager {
public:
    ReplicationManager(NetworkRuntime& runtime, SessionManager& session, TrafficLog& traffic, InstanceFactory& factory,
                       TransformSync& transforms)
        : m_Runtime(runtime), m_Session(session), m_Traffic(traffic), m_Factory(factory), m_Transforms(transforms) {}

    const std::map<NetworkObjectId, ReplicatedObject*>& Spawned() const { return m_Spawned; }
    ReplicatedObject* FindSpawned(NetworkObjectId id) const;
    ReplicatedObject* PlayerObject(ClientId clientId) const;
    // Ids are never reused, so a known id that is not spawned is one this server has despawned.
    bool WasSpawnedHere(NetworkObjectId id) const { return id != kNoNetworkObject && id < m_NextObjectId; }

    void Begin() { m_NextObjectId = 1; }
    // Despawns every object (run-time ones destroyed) and forgets the session's objects.
    void DespawnEverything();

    ReplicatedObject* Instantiate(TemplateId templateId, ClientId owner, const glm::vec3& position,
                                  const glm::quat& rotation, std::string& error);

    // Server.
    void SpawnObject(ReplicatedObject& object, ClientId owner, bool destroyWithScene, bool playerObject);
    void DespawnObject(ReplicatedObject& object, bool destroy);
    // Spawns the active scenes' networked objects that are not spawned yet, without telling
    // anybody; the caller sends their records and then runs their spawn hooks.
    std::vector<ReplicatedObject*> SpawnSceneObjects();
    net_protocol::SpawnRecord MakeSpawnRecord(const ReplicatedObject& object) const;
    void DespawnOwnedBy(ClientId clientId);
    void ForgetPlayerObject(ClientId clientId) { m_PlayerObjects.erase(clientId); }
    void SendValue(const ReplicatedObject& object, std::uint16_t componentIndex, std::uint16_t valueIndex,
                   std::span<const std::uint8_t> value);
    // Tells clients of every parent and active flag that changed since they last heard.
    void SendChanges();

    // Both sides.
    void OnReplicatedObjectDestroyed(ReplicatedObject& object);
    static void RunSpawnHooks(ReplicatedObject& object);

    // Client: what the server sent. withScene: the records came with a scene load (what a late
    // joiner finds already there), not as spawns the server has just made.
    void ApplySpawns(const std::vector<net_protocol::SpawnRecord>& records, bool withScene);
    // While spawn hooks run: whether their copies came with a scene load.
    bool SpawningWithScene() const { return m_SpawningWithScene; }
    void OnDespawn(const net_protocol::Despawn& message);
    void OnValue(const net_protocol::ValueUpdate& message);
    void OnParent(const net_protocol::ParentChange& message);
    void OnActive(const net_protocol::ActiveChange& message);

private:
    // What clients last heard of a spawned object's parent and active flag, so changes go out once.
    struct Sent {
        NetworkObjectId id = kNoNetworkObject;
        SceneObject* object = nullptr;
        NetworkObjectId parent = kNoNetworkObject;
        bool active = true;
    };

    void Track(ReplicatedObject& object);
    void RememberSent(ReplicatedObject& object);
    void ForgetSent(NetworkObjectId id);
    void SetPlayerObject(ClientId owner, ReplicatedObject& object);
    void FinishDespawn(ReplicatedObject& object, bool destroyOnClients);
    NetworkObjectId ParentNetworkId(const ReplicatedObject& object) const;
    NetworkObjectId ParentNetworkId(const Transform& transform) const;
    bool ApplyParent(ReplicatedObject& object, NetworkObjectId parentId, const net_protocol::Pose& pose);
    // The copy for a record, matched in the scene or made; null once the drop is logged.
    ReplicatedObject* CopyFor(const net_protocol::SpawnRecord& record,
                              std::unordered_map<std::uint64_t, ReplicatedObject*>& sceneObjects);
    void Drop(net_protocol::MessageKind kind, const std::string& reason);

    NetworkRuntime& m_Runtime;
    SessionManager& m_Session;
    TrafficLog& m_Traffic;
    InstanceFactory& m_Factory;
    TransformSync& m_Transforms;
    NetworkObjectId m_NextObjectId = 1;
    std::map<NetworkObjectId, ReplicatedObject*> m_Spawned;
    // By id, the order changes go out in.
    std::vector<Sent> m_Sent;
    // What SendChanges compares changes only with the engine's hierarchy version (active flags,
    // parents) or with the set of spawned objects (which the parents' ids come from).
    std::uint64_t m_SentHierarchyVersion = 0;
    bool m_SpawnedChanged = true;
    // The spawned objects by their transform, so a child finds its parent's id without a search.
    std::unordered_map<const Transform*, ReplicatedObject*> m_ByTransform;
    std::map<ClientId, Ref<ReplicatedObject>> m_PlayerObjects;
    // Client: objects that went away here before the server's despawn for them arrived.
    std::set<NetworkObjectId> m_LocallyGone;
    bool m_SpawningWithScene = false;
};

}  // namespace arena
