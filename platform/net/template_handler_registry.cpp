/*
 * Owns at most one handler per template id: a second AddHandler destroys the first, so a pointer
 * from Find holds only until its id is replaced or removed.
 */
#include "platform/net/template_handler_registry.h"

namespace arena {

void TemplateHandlerRegistry::AddHandler(TemplateId templateId, std::unique_ptr<TemplateInstanceHandler> handler) {
    m_Handlers[templateId] = std::move(handler);
}

bool TemplateHandlerRegistry::RemoveHandler(TemplateId templateId) { return m_Handlers.erase(templateId) > 0; }

TemplateInstanceHandler* TemplateHandlerRegistry::Find(TemplateId templateId) const {
    const auto found = m_Handlers.find(templateId);
    return found == m_Handlers.end() ? nullptr : found->second.get();
}

}  // namespace arena
