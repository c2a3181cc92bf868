/*
 * Connects the networking layer's create and destroy requests for one template to the pool's
 * queues. It holds the pool by weak reference and checks it on each call.
 */
#include "pools/pooled_prefab_instance_handler.h"

#include "platform/core/engine.h"
#include "platform/net/replicated_object.h"
#include "pools/network_object_pool.h"

namespace arena {

PooledPrefabInstanceHandler::PooledPrefabInstanceHandler(const Template& prefab, NetworkObjectPool& pool)
    : m_Prefab(&prefab), m_Pool(MakeRef(&pool)) {}

ReplicatedObject* PooledPrefabInstanceHandler::Instantiate(ClientId /*ownerClientId*/, const glm::vec3& position,
                                                           const glm::quat& rotation) {
    NetworkObjectPool* pool = m_Pool.Get();
    return pool != nullptr ? pool->GetNetworkObjectInternal(*m_Prefab, position, rotation) : nullptr;
}

void PooledPrefabInstanceHandler::Destroy(ReplicatedObject& networkObject) {
    if (NetworkObjectPool* pool = m_Pool.Get()) {
        pool->ReturnNetworkObject(networkObject, *m_Prefab);
        return;
    }
    // With no pool left to queue it, the instance has to be destroyed for real instead of only
    // being deactivated.
    networkObject.GetEngine().Destroy(networkObject.Object());
}

}  // namespace arena
