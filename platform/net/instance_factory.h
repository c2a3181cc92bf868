#pragma once

#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/template.h"
#include "platform/net/net_ids.h"
#include "platform/net/template_handler_registry.h"

namespace arena {

class NetworkRuntime;
class ReplicatedObject;

// Makes and removes the local copies of run-time objects: through the template's handler when
// one is registered, else from the engine's templates.
class InstanceFactory {
public:
    explicit InstanceFactory(NetworkRuntime& runtime) : m_Runtime(runtime) {}

    TemplateHandlerRegistry& Handlers() { return m_Handlers; }

    // Null with the reason in error when the template gives no replicated object.
    ReplicatedObject* Instantiate(TemplateId templateId, ClientId owner, const glm::vec3& position,
                                  const glm::quat& rotation, std::string& error);
    void DestroyLocalCopy(ReplicatedObject& object);

private:
    NetworkRuntime& m_Runtime;
    TemplateHandlerRegistry m_Handlers;
};

}  // namespace arena
