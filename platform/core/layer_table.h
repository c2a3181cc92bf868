#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace arena {

// Named physics layers, 0 to 31; a mask has bit n set for layer n.
class LayerTable {
public:
    static constexpr int kDefault = 0;
    LayerTable();

    // Gives a new name the next free layer; -1 when all 32 are taken.
    int NameToLayer(std::string_view name);
    std::string_view LayerToName(int layer) const;
    std::uint32_t GetMask(std::initializer_list<std::string_view> names);

private:
    std::array<std::string, 32> m_Names;
};

}  // namespace arena
