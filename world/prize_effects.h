#pragma once

#include <cstdint>

#include "world/prize.h"

namespace arena {

// What a prize does to whoever takes it, per kind: one table for characters and enemies.
// Every field's default is "no change", which is also what an unknown kind does.
struct PrizeEffects {
    // On a character; the amounts of health and speed are the prize's own.
    struct OnCharacter {
        bool heals = false;         // gains the prize's health, up to full health
        bool speedsUp = false;      // gains the prize's speed for a while
        std::int32_t missiles = 0;  // added to the missile stock

        // Health after taking the prize.
        std::int32_t HealthAfter(std::int32_t health, std::int32_t prizeHealth, std::int32_t fullHealth) const;
    };
    // On an enemy; health and full health are set to the value, not added to.
    struct OnEnemy {
        std::int32_t health = 0;  // 0: unchanged
        float maxMoveSpeedFactor = 1.0f;
        float moveForceFactor = 1.0f;
        float scale = 0.0f;  // uniform local scale; 0: unchanged
    };

    OnCharacter character;
    OnEnemy enemy;

    static const PrizeEffects& Of(Prize prize);
};

}  // namespace arena
