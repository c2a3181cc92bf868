#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace arena {

class SceneObject;

using TemplateId = std::uint32_t;

// A factory for scene objects: the build function adds the components with their template
// settings (and any child objects). The id is derived from the name, so it is the same in
// every process.
class Template {
public:
    using Build = std::function<void(SceneObject&)>;

    Template() = default;
    Template(std::string templateName, Build build);

    const std::string& Name() const { return m_Name; }
    TemplateId Id() const { return m_Id; }
    void BuildInto(SceneObject& object) const;
    explicit operator bool() const { return static_cast<bool>(m_Build); }

    static TemplateId IdOf(std::string_view name);

private:
    std::string m_Name;
    TemplateId m_Id = 0;
    Build m_Build;
};

}  // namespace arena
