/*
 * Makes a local copy of an object by its template id and takes it away again, preferring a
 * registered handler over the engine. Instantiate stamps the template id on what it made and
 * DestroyLocalCopy looks the handler up by that id, so the handler has to stay registered for as
 * long as its copies live.
 */
#include "platform/net/instance_factory.h"

#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"

namespace arena {

ReplicatedObject* InstanceFactory::Instantiate(TemplateId templateId, ClientId owner, const glm::vec3& position,
                                               const glm::quat& rotation, std::string& error) {
    if (TemplateInstanceHandler* handler = m_Handlers.Find(templateId)) {
        ReplicatedObject* made = handler->Instantiate(owner, position, rotation);
        // A handler's null is final: the engine's templates are not tried in its place.
        if (made == nullptr) error = "the handler of template " + std::to_string(templateId) + " gave no instance";
        if (made != nullptr) made->SetSourceTemplate(templateId);
        return made;
    }
    Engine& engine = m_Runtime.GetEngine();
    const Template* source = engine.GetTemplates().Find(templateId);
    if (source == nullptr) {
        error = "unknown template " + std::to_string(templateId);
        return nullptr;
    }
    SceneObject& instance = engine.CreateInstance(*source, position, rotation);
    auto* made = instance.GetComponent<ReplicatedObject>();
    if (made == nullptr) {
        error = "template " + source->Name() + " has no ReplicatedObject";
        // The instance exists in the engine already, so it has to go before the failure is
        // returned.
        engine.Destroy(instance);
        return nullptr;
    }
    made->SetSourceTemplate(templateId);
    return made;
}

void InstanceFactory::DestroyLocalCopy(ReplicatedObject& object) {
    if (object.Object().IsDestroyed()) return;
    if (TemplateInstanceHandler* handler = m_Handlers.Find(object.SourceTemplate());
        handler != nullptr && !object.IsSceneObject()) {
        handler->Destroy(object);
        return;
    }
    m_Runtime.GetEngine().Destroy(object.Object());
}

}  // namespace arena
