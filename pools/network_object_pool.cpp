/*
 * Reuses replicated instances by keeping a queue of inactive ones for each registered template.
 * Spawning on the network registers the configured templates, prewarms their queues and installs
 * one handler per template, so the networking layer's spawns and despawns use the same queues as
 * direct callers. Taking an instance pops the oldest live one or makes a new one; returning it
 * deactivates and appends it. Despawning removes the handlers and empties the queues.
 */
#include "pools/network_object_pool.h"

#include <memory>

#include "platform/core/engine.h"
#include "platform/core/template.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"
#include "pools/pooled_prefab_instance_handler.h"

namespace arena {

namespace {
struct PoolSlot {
    Ref<NetworkObjectPool> _instance;
};
}  // namespace

NetworkObjectPool* NetworkObjectPool::Singleton(Engine& engine) { return engine.PerEngine<PoolSlot>()._instance.Get(); }

void NetworkObjectPool::OnCreate() {
    Ref<NetworkObjectPool>& recorded = GetEngine().PerEngine<PoolSlot>()._instance;
    // A destroyed pool reads null here, so it counts as none.
    NetworkObjectPool* live = recorded.Get();
    // The first live pool keeps the slot: a second one created beside it destroys its own object,
    // while the successor of a destroyed pool takes the slot over.
    if (live != nullptr && live != this) {
        GetEngine().Destroy(Object());
    } else {
        recorded = MakeRef(this);
    }
    if (ReplicatedObject* replicated = Replicated()) replicated->destroyWithScene = true;
}

void NetworkObjectPool::OnNetSpawn() {
    GetEngine().GetLog().Info("net pool spawn");
    InitializePool();
}

void NetworkObjectPool::OnNetDespawn() {
    GetEngine().GetLog().Info("net pool despawn");
    ClearPool();
}

void NetworkObjectPool::OnDestroyed() { GetEngine().GetLog().Info("net pool OnDestroy"); }

ReplicatedObject* NetworkObjectPool::GetNetworkObject(const Template& prefab, const glm::vec3& position,
                                                      const glm::quat& rotation) {
    return GetNetworkObjectInternal(prefab, position, rotation);
}

ReplicatedObject* NetworkObjectPool::GetNetworkObject(const Template& prefab) {
    return GetNetworkObjectInternal(prefab, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

void NetworkObjectPool::ReturnNetworkObject(ReplicatedObject& networkObject, const Template& prefab) {
    // Deactivation comes before the lookup, so an instance whose template is unregistered still
    // ends up inactive, though it joins no queue.
    networkObject.Object().SetActive(false);
    const auto queue = pooledObjects.find(&prefab);
    if (queue == pooledObjects.end()) {
        GetEngine().GetLog().Error("NetworkObjectPool cannot take back " + networkObject.Object().name +
                                   ": template " + prefab.Name() + " is not registered");
        return;
    }
    queue->second.push_back(MakeRef(&networkObject));
}

void NetworkObjectPool::AddPrefab(const Template& prefab, std::int32_t prewarmCount) {
    RegisterPrefabInternal(prefab, prewarmCount);
}

void NetworkObjectPool::InitializePool() {
    // Registering again would reset queues that are already filled, so a repeated call does
    // nothing until ClearPool has run.
    if (m_HasInitialized) return;
    for (const PoolConfigObject& entry : PooledPrefabsList) {
        if (entry.Prefab != nullptr) RegisterPrefabInternal(*entry.Prefab, entry.PrewarmCount);
    }
    m_HasInitialized = true;
}

void NetworkObjectPool::ClearPool() {
    if (NetworkRuntime* runtime = Runtime()) {
        for (const Template* prefab : prefabs) runtime->TemplateHandlers().RemoveHandler(*prefab);
    }
    pooledObjects.clear();
    // A pool spawned again in the same scene (networking stopped and started) registers anew.
    m_HasInitialized = false;
}

void NetworkObjectPool::RegisterPrefabInternal(const Template& prefab, std::int32_t prewarmCount) {
    prefabs.insert(&prefab);
    // The queue must exist before prewarming, because ReturnNetworkObject refuses a template
    // without one. Registering a template again starts it over with an empty queue.
    pooledObjects[&prefab] = {};
    // A count of 3 makes, deactivates and queues three instances; zero or a negative count makes
    // none, and the first request then creates one.
    for (std::int32_t i = 0; i < prewarmCount; ++i) {
        if (ReplicatedObject* made = CreateInstance(prefab)) ReturnNetworkObject(*made, prefab);
    }
    if (NetworkRuntime* runtime = Runtime()) {
        runtime->TemplateHandlers().AddHandler(prefab, std::make_unique<PooledPrefabInstanceHandler>(prefab, *this));
    }
}

ReplicatedObject* NetworkObjectPool::CreateInstance(const Template& prefab) {
    SceneObject& made = GetEngine().CreateInstance(prefab);
    auto* replicated = made.GetComponent<ReplicatedObject>();
    // Without the component there is nothing to queue, so the new object is destroyed and the
    // caller gets null.
    if (replicated == nullptr) {
        GetEngine().GetLog().Error("NetworkObjectPool cannot pool template " + prefab.Name() +
                                   ": it has no ReplicatedObject");
        GetEngine().Destroy(made);
    }
    return replicated;
}

ReplicatedObject* NetworkObjectPool::GetNetworkObjectInternal(const Template& prefab, const glm::vec3& position,
                                                              const glm::quat& rotation) {
    const auto queue = pooledObjects.find(&prefab);
    if (queue == pooledObjects.end()) {
        GetEngine().GetLog().Error("NetworkObjectPool has no instances of template " + prefab.Name() +
                                   ": it is not registered");
        return nullptr;
    }
    ReplicatedObject* taken = nullptr;
    // Drops references whose instance is gone until a live one turns up. With a queue of dead, A,
    // B the first pass discards the dead entry, the second takes A, and B stays.
    while (taken == nullptr && !queue->second.empty()) {
        taken = queue->second.front().Get();
        queue->second.pop_front();
    }
    // The prewarm count is no upper limit: an exhausted queue grows the pool by one instance,
    // which is queued once it is returned.
    if (taken == nullptr) taken = CreateInstance(prefab);
    if (taken == nullptr) return nullptr;
    SceneObject& object = taken->Object();
    object.SetActive(true);
    object.transform.SetPosition(position);
    object.transform.SetRotation(rotation);
    return taken;
}

}  // namespace arena
