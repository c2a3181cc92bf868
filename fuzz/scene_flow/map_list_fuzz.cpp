// Any level catalogue text either parses into levels whose grids decode, or yields an error
// message; nothing crashes or reads out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scene_flow/map_grid.h"
#include "scene_flow/map_list_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const arena::MapListReader::Result result = arena::MapListReader::Parse(text);
    if (result.mapList.has_value() == !result.error.empty()) std::abort();
    if (!result.mapList) return 0;
    for (const arena::MapInfo& map : result.mapList->mapInfo) arena::MapGrid::Placements(map);
    return 0;
}
