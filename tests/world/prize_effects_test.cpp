/*
 * Pins down the values that PrizeEffects::Of gives for each kind of prize, with separate halves
 * for a character and for an enemy. Most checks read the entries directly; HealthAfter is the one
 * calculation tested.
 */
#include <gtest/gtest.h>

#include "world/prize_effects.h"

namespace arena {
namespace {

TEST(PrizeEffects, OnACharacterFoodHealsColaAlsoSpeedsUpAndAMissileArms) {
    struct Case {
        Prize prize;
        bool heals;
        bool speedsUp;
        std::int32_t missiles;
    };
    for (const Case& c : {Case{Prize::Apple, true, false, 0}, Case{Prize::Cake, true, false, 0},
                          Case{Prize::Cola, true, true, 0}, Case{Prize::Missile, false, false, 1},
                          Case{Prize::Bullet, false, false, 0}}) {
        // Adds the kind's number to a failure message, as the loop's checks all share the same
        // lines.
        SCOPED_TRACE(static_cast<int>(c.prize));
        const PrizeEffects::OnCharacter& effect = PrizeEffects::Of(c.prize).character;
        EXPECT_EQ(effect.heals, c.heals);
        EXPECT_EQ(effect.speedsUp, c.speedsUp);
        EXPECT_EQ(effect.missiles, c.missiles);
    }
}

// The arguments are current health, gain and maximum: 4 + 3 gives 7, while 8 + 3 would be 11 and
// is cut to 10. A kind that does not heal ignores the gain and returns 4 unchanged.
TEST(PrizeEffects, HealingStopsAtFullHealthAndOnlyFoodHeals) {
    const PrizeEffects::OnCharacter& apple = PrizeEffects::Of(Prize::Apple).character;
    EXPECT_EQ(apple.HealthAfter(4, 3, 10), 7);
    EXPECT_EQ(apple.HealthAfter(8, 3, 10), 10);
    EXPECT_EQ(apple.HealthAfter(10, 3, 10), 10);
    EXPECT_EQ(PrizeEffects::Of(Prize::Missile).character.HealthAfter(4, 3, 10), 4);
    EXPECT_EQ(PrizeEffects::Of(Prize::Bullet).character.HealthAfter(4, 3, 10), 4);
}

TEST(PrizeEffects, OnAnEnemyHealthIsSetAndSpeedsAndSizeChangeByKind) {
    struct Case {
        Prize prize;
        std::int32_t health;
        float maxMoveSpeedFactor;
        float moveForceFactor;
        float scale;
    };
    // The factors multiply, so 1 leaves a speed alone. The Bullet row holds the same neutral
    // values that an unknown kind gets in the last test.
    for (const Case& c : {Case{Prize::Apple, 10, 1.2f, 1.0f, 0.0f}, Case{Prize::Cake, 14, 1.2f, 1.2f, 0.0f},
                          Case{Prize::Cola, 10, 2.0f, 1.5f, 0.0f}, Case{Prize::Missile, 20, 1.0f, 2.0f, 0.55f},
                          Case{Prize::Bullet, 0, 1.0f, 1.0f, 0.0f}}) {
        SCOPED_TRACE(static_cast<int>(c.prize));
        const PrizeEffects::OnEnemy& effect = PrizeEffects::Of(c.prize).enemy;
        EXPECT_EQ(effect.health, c.health);
        EXPECT_EQ(effect.maxMoveSpeedFactor, c.maxMoveSpeedFactor);
        EXPECT_EQ(effect.moveForceFactor, c.moveForceFactor);
        EXPECT_EQ(effect.scale, c.scale);
    }
}

TEST(PrizeEffects, AnUnknownKindChangesNothing) {
    // Zero is among them, so a zeroed kind has no effect either. Negative and large numbers must
    // also get a neutral entry, not a read outside the known kinds.
    for (const int kind : {0, 6, -1, 1000}) {
        SCOPED_TRACE(kind);
        const PrizeEffects& effects = PrizeEffects::Of(static_cast<Prize>(kind));
        EXPECT_FALSE(effects.character.heals);
        EXPECT_FALSE(effects.character.speedsUp);
        EXPECT_EQ(effects.character.missiles, 0);
        EXPECT_EQ(effects.enemy.health, 0);
        EXPECT_EQ(effects.enemy.maxMoveSpeedFactor, 1.0f);
        EXPECT_EQ(effects.enemy.moveForceFactor, 1.0f);
        EXPECT_EQ(effects.enemy.scale, 0.0f);
    }
}

}  // namespace
}  // namespace arena
