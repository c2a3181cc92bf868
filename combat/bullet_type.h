#pragma once

#include <cstdint>

namespace arena {

// The kind of a player projectile, as it travels in a fire request.
enum class BulletType : std::int32_t {
    general = 1,
    missile = 2,
};

}  // namespace arena
