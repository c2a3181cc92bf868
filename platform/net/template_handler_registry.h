#pragma once

#include <map>
#include <memory>

#include "platform/core/template.h"
#include "platform/net/template_instance_handler.h"

namespace arena {

// Template -> handler. The registry owns its handlers; offering a second handler for a
// template replaces the first.
class TemplateHandlerRegistry {
public:
    void AddHandler(TemplateId templateId, std::unique_ptr<TemplateInstanceHandler> handler);
    void AddHandler(const Template& source, std::unique_ptr<TemplateInstanceHandler> handler) {
        AddHandler(source.Id(), std::move(handler));
    }
    bool RemoveHandler(TemplateId templateId);
    bool RemoveHandler(const Template& source) { return RemoveHandler(source.Id()); }
    TemplateInstanceHandler* Find(TemplateId templateId) const;

private:
    std::map<TemplateId, std::unique_ptr<TemplateInstanceHandler>> m_Handlers;
};

}  // namespace arena
