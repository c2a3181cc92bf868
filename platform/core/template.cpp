/*
 * Couples a hashed name with an optional function that fills scene objects; without that function,
 * building does nothing.
 */
#include "platform/core/template.h"

namespace arena {

// m_Name is declared before m_Id, so the hash reads the stored name, not the moved-from argument.
Template::Template(std::string templateName, Build build)
    : m_Name(std::move(templateName)), m_Id(IdOf(m_Name)), m_Build(std::move(build)) {}

void Template::BuildInto(SceneObject& object) const {
    if (m_Build) m_Build(object);
}

TemplateId Template::IdOf(std::string_view name) {
    // FNV-1a: stable across processes and builds.
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace arena
