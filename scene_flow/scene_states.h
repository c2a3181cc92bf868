/*
 * Names the scene phases that the transition handler stores and announces.
 */
#pragma once

#include <cstdint>

namespace arena {

enum class SceneStates : std::int32_t { Init = 0, Start = 1, Ingame = 2 };

}  // namespace arena
