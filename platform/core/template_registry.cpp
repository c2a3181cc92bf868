#include "platform/core/template_registry.h"

namespace arena {

const Template& TemplateRegistry::Register(Template entry) {
    auto& slot = m_Templates[entry.Id()];
    // Assigning in place keeps references to an earlier registration valid.
    if (slot) {
        *slot = std::move(entry);
    } else {
        slot = std::make_unique<Template>(std::move(entry));
    }
    return *slot;
}

const Template* TemplateRegistry::Find(TemplateId id) const {
    const auto found = m_Templates.find(id);
    return found == m_Templates.end() ? nullptr : found->second.get();
}

const Template* TemplateRegistry::Find(std::string_view name) const { return Find(Template::IdOf(name)); }

}  // namespace arena
