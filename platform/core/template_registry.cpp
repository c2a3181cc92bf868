/*
 * Owns templates in a map ordered by id and finds them by id, by the hash of a name, or by
 * position in that order.
 */
#include "platform/core/template_registry.h"

#include <iterator>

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

// Codes are positions, not stored values, so a new lower id shifts them: with ids 10, 20 and 30
// the code of 20 is 2, and registering 15 makes it 3.
std::uint32_t TemplateRegistry::CodeOf(TemplateId id) const {
    const auto found = m_Templates.find(id);
    if (found == m_Templates.end()) return 0;
    return static_cast<std::uint32_t>(std::distance(m_Templates.begin(), found)) + 1;
}

const Template* TemplateRegistry::FindByCode(std::uint32_t code) const {
    if (code == 0 || code > m_Templates.size()) return nullptr;
    return std::next(m_Templates.begin(), static_cast<std::ptrdiff_t>(code - 1))->second.get();
}

}  // namespace arena
