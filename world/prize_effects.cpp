/*
 * Maps a prize kind to its effects through one constant table, each row pairing what a character
 * gets with what an enemy gets.
 */
#include "world/prize_effects.h"

#include <algorithm>
#include <array>

namespace arena {

namespace {
const PrizeEffects kNone{};

// Indexed by kind: Apple 1, Cake 2, Cola 3, Missile 4, Bullet 5.
const std::array<PrizeEffects, 5> kTable{{
    {{.heals = true}, {.health = 10, .maxMoveSpeedFactor = 1.2f}},
    {{.heals = true}, {.health = 14, .maxMoveSpeedFactor = 1.2f, .moveForceFactor = 1.2f}},
    {{.heals = true, .speedsUp = true}, {.health = 10, .maxMoveSpeedFactor = 2.0f, .moveForceFactor = 1.5f}},
    {{.missiles = 1}, {.health = 20, .moveForceFactor = 2.0f, .scale = 0.55f}},
    {{}, {}},
}};
}  // namespace

std::int32_t PrizeEffects::OnCharacter::HealthAfter(std::int32_t health, std::int32_t prizeHealth,
                                                     std::int32_t fullHealth) const {
    // The sum is capped: at 95 of 100, a prize of 10 gives 100, not 105.
    return heals ? std::min(health + prizeHealth, fullHealth) : health;
}

const PrizeEffects& PrizeEffects::Of(Prize prize) {
    const auto kind = static_cast<std::int32_t>(prize);
    // Kinds count from 1 and rows from 0, so Missile, 4, reads row 3; 0 or 6 gets kNone instead of
    // reading outside the array.
    if (kind < 1 || kind > static_cast<std::int32_t>(kTable.size())) return kNone;
    return kTable[static_cast<std::size_t>(kind - 1)];
}

}  // namespace arena
