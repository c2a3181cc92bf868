/*
 * Maps names to layer numbers; an empty string marks a free slot, and looking up an unknown name
 * claims one.
 */
#include "platform/core/layer_table.h"

namespace arena {

LayerTable::LayerTable() { m_Names[kDefault] = "Default"; }

int LayerTable::NameToLayer(std::string_view name) {
    for (int i = 0; i < 32; ++i) {
        if (m_Names[i] == name) return i;
    }
    for (int i = 0; i < 32; ++i) {
        if (m_Names[i].empty()) {
            m_Names[i] = std::string(name);
            return i;
        }
    }
    return -1;
}

std::string_view LayerTable::LayerToName(int layer) const {
    if (layer < 0 || layer >= 32) return {};
    return m_Names[layer];
}

std::uint32_t LayerTable::GetMask(std::initializer_list<std::string_view> names) {
    std::uint32_t mask = 0;
    for (std::string_view name : names) {
        const int layer = NameToLayer(name);
        // A name that got no layer adds no bit, since shifting by -1 is undefined. Layers 0 and 3
        // give mask 9.
        if (layer >= 0) mask |= 1u << layer;
    }
    return mask;
}

}  // namespace arena
