#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/net/net_ids.h"

namespace arena {

class ReplicatedObject;

// Makes and takes back the local copies of one template's spawned objects, in place of
// creating and destroying them (an object pool implements it).
class TemplateInstanceHandler {
public:
    virtual ~TemplateInstanceHandler() = default;
    // An active instance at the pose, not yet spawned; null when none can be had.
    virtual ReplicatedObject* Instantiate(ClientId ownerClientId, const glm::vec3& position,
                                          const glm::quat& rotation) = 0;
    virtual void Destroy(ReplicatedObject& networkObject) = 0;
};

}  // namespace arena
