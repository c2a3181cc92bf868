#pragma once

#include <cstdint>

namespace arena {

// Why a match was lost, as the game-over banner says it.
enum class GameOverReason : std::int32_t {
    None = 0,
    CrystalShattered = 1,
    NobodyAlive = 2,
};

}  // namespace arena
