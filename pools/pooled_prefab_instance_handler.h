#pragma once

#include "platform/core/ref.h"
#include "platform/net/template_instance_handler.h"

namespace arena {

class NetworkObjectPool;
class Template;

// The networking layer's instance handler for one pooled template: spawned copies are taken
// from the pool and despawned ones handed back to it.
class PooledPrefabInstanceHandler final : public TemplateInstanceHandler {
public:
    PooledPrefabInstanceHandler(const Template& prefab, NetworkObjectPool& pool);

    // The owner is not the pool's business: whoever spawns the instance sets it.
    ReplicatedObject* Instantiate(ClientId ownerClientId, const glm::vec3& position,
                                  const glm::quat& rotation) override;
    void Destroy(ReplicatedObject& networkObject) override;

private:
    const Template* m_Prefab;
    // The registry may outlive the pool; a handler of a pool that is gone makes nothing and
    // destroys what it is handed.
    Ref<NetworkObjectPool> m_Pool;
};

}  // namespace arena
