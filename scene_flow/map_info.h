#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace arena {

// One level of the catalogue; mapArray holds the grid, one string per row, row 0 the far row.
struct MapInfo {
    std::int32_t id = 0;
    std::int32_t type = 0;
    std::string name;
    std::vector<std::string> mapArray;
};

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(MapInfo, id, type, name, mapArray)

}  // namespace arena
