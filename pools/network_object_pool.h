#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/ref.h"
#include "platform/net/net_component.h"
#include "pools/pool_config_object.h"

namespace arena {

class Engine;
class ReplicatedObject;
class Template;

// Keeps idle, inactive instances of replicated projectile templates for reuse on every peer.
// The server's firing code takes instances from it; on every peer it serves the networking
// layer as the templates' instance handler, so spawned copies come from the queues and
// despawned ones go back to them. Templates are told apart by identity, not by name.
class NetworkObjectPool : public NetComponent {
public:
    static constexpr const char* kNetworkTypeName = "NetworkObjectPool";

    // The engine's one live pool, or null.
    static NetworkObjectPool* Singleton(Engine& engine);

    std::vector<PoolConfigObject> PooledPrefabsList;
    std::set<const Template*> prefabs;
    // Idle instances per template, oldest first. An instance destroyed while idle (with its
    // scene) reads null and is skipped.
    std::map<const Template*, std::deque<Ref<ReplicatedObject>>> pooledObjects;

    void OnCreate() override;
    void OnNetSpawn() override;
    void OnNetDespawn() override;
    void OnDestroyed() override;

    // An active instance at the pose, not yet spawned; null (with an error line) when the
    // template was never registered.
    ReplicatedObject* GetNetworkObject(const Template& prefab, const glm::vec3& position, const glm::quat& rotation);
    ReplicatedObject* GetNetworkObject(const Template& prefab);
    void ReturnNetworkObject(ReplicatedObject& networkObject, const Template& prefab);
    void AddPrefab(const Template& prefab, std::int32_t prewarmCount);
    void InitializePool();
    void ClearPool();

    bool HasInitialized() const { return m_HasInitialized; }

private:
    friend class PooledPrefabInstanceHandler;

    void RegisterPrefabInternal(const Template& prefab, std::int32_t prewarmCount);
    ReplicatedObject* CreateInstance(const Template& prefab);
    ReplicatedObject* GetNetworkObjectInternal(const Template& prefab, const glm::vec3& position,
                                               const glm::quat& rotation);

    bool m_HasInitialized = false;
};

}  // namespace arena
