#pragma once

#include <cstdint>

namespace arena {

// How RandomPositionPlayerSpawner picks the next position.
enum class SpawnMethod : std::int32_t {
    Random = 0,
    RoundRobin = 1,
};

}  // namespace arena
