#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "scene_flow/map_info.h"

namespace arena {

// The level catalogue: element 0 is level 1.
struct MapList {
    std::vector<MapInfo> mapInfo;
};

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(MapList, mapInfo)

}  // namespace arena
