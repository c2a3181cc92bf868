#pragma once

#include <cstdint>

namespace arena {

// The kind of a prize; each consumer applies its own effect per kind.
enum class Prize : std::int32_t {
    Apple = 1,
    Cake = 2,
    Cola = 3,
    Missile = 4,
    Bullet = 5,
};

}  // namespace arena
