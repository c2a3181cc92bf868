#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "platform/core/template.h"

namespace arena {

// The templates an engine can instantiate by id, as a remote peer names them.
class TemplateRegistry {
public:
    // Returns the registered template; registering the same name again replaces it.
    const Template& Register(Template entry);
    const Template* Find(TemplateId id) const;
    const Template* Find(std::string_view name) const;
    // A template's short code: its place among the registered ids in ascending order, from 1; 0
    // for an id not registered. Peers that registered the same templates give them the same codes.
    std::uint32_t CodeOf(TemplateId id) const;
    // The template of a code, or null.
    const Template* FindByCode(std::uint32_t code) const;

private:
    std::map<TemplateId, std::unique_ptr<Template>> m_Templates;
};

}  // namespace arena
