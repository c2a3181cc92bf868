#pragma once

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

private:
    std::map<TemplateId, std::unique_ptr<Template>> m_Templates;
};

}  // namespace arena
