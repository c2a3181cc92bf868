#pragma once

#include <cstdint>

namespace arena {

// What a server that goes on by itself does when its countdown after a level's end runs out.
enum class GoOnStep : std::int32_t {
    None = 0,
    NextLevel = 1,
    SameLevel = 2,
    FirstLevel = 3,
};

}  // namespace arena
