/*
 * Hands PlayerBot small made-up views of the arena and checks the stick and fire button it answers
 * with. In positions x runs east and z north, while the stick has x for east and y for north, so a
 * target along z shows in stick.y. Each call to Decide gets its whole situation in the view;
 * PressFire works with the time of the last press, which its caller holds.
 */
#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "bots/player_bot.h"

namespace arena {
namespace {

const glm::vec3 kNorth(0.0f, 0.0f, 1.0f);
const glm::vec3 kEast(1.0f, 0.0f, 0.0f);

PlayerBot::View Facing(const glm::vec3& forward) {
    PlayerBot::View view;
    view.forward = forward;
    // The bot's own position is in the list of characters, as it is in the missile test below,
    // where it must not count as a friend in the way.
    view.characters = {view.position};
    return view;
}

struct LineCase {
    const char* name;
    glm::vec3 direction;
    glm::vec3 crystal;
    bool clear;
};

TEST(PlayerBotTest, LineOfFireAvoidsTheCoreCrystal) {
    // The shooter stands at the origin. At 4 units ahead, a crystal 0.5 to the side blocks the
    // shot and one 1.5 to the side does not. In the last case the line runs east, so the sideways
    // distance is the 0.2 along z, and the 1.0 of height is left out.
    const LineCase cases[] = {
        {"straight through", kNorth, {0.0f, 0.0f, 2.0f}, false},
        {"grazing within clearance", kNorth, {0.5f, 0.0f, 4.0f}, false},
        {"beside the line", kNorth, {1.5f, 0.0f, 4.0f}, true},
        {"behind the shooter", kNorth, {0.0f, 0.0f, -3.0f}, true},
        {"beyond the walls", kNorth, {0.0f, 0.0f, 25.0f}, true},
        {"height does not matter", kEast, {3.0f, 1.0f, 0.2f}, false},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(PlayerBot::LineOfFireClear(glm::vec3(0.0f), c.direction, {c.crystal}), c.clear) << c.name;
    }
}

TEST(PlayerBotTest, PressesFireAtMostSixTimesASecond) {
    struct Frame {
        float time;
        bool wantsFire;
        bool pressed;
    };
    // Frames of 10 ms: a press at once, none again until a sixth of a second has passed.
    const Frame frames[] = {{0.00f, true, true},  {0.01f, true, false}, {0.16f, true, false},
                            {0.17f, true, true},  {0.20f, false, false}, {0.34f, false, false},
                            {0.35f, true, true},  {0.36f, true, false}};
    // Far enough back that the first press is not held up. PressFire moves it forward at a press:
    // after the one at 0.17 the next is possible from about 0.337, and as 0.34 does not want fire,
    // the press comes at 0.35.
    float lastPress = -1.0e9f;
    for (const Frame& frame : frames) {
        EXPECT_EQ(PlayerBot::PressFire(frame.wantsFire, frame.time, lastPress), frame.pressed) << "at " << frame.time;
    }
}

TEST(PlayerBotTest, FacingTheNearestEnemyFiresAndHoldsRange) {
    PlayerBot::View view = Facing(kNorth);
    // The first enemy is 4 away and the second about 9.8, to the north-east. Turning to the second
    // would push the stick east, which the check on stick.x rules out.
    view.enemies = {{{0.0f, 0.0f, 4.0f}, glm::vec3(0.0f)}, {{4.0f, 0.0f, 9.0f}, glm::vec3(0.0f)}};
    const PlayerBot::Controls controls = PlayerBot::Decide(view);
    EXPECT_TRUE(controls.fire);
    // Within range it only nudges the stick toward the target, which turns without walking.
    EXPECT_NEAR(controls.stick.x, 0.0f, 1e-4f);
    EXPECT_NEAR(controls.stick.y, PlayerBot::kTurnNudge, 1e-4f);
}

TEST(PlayerBotTest, TurnsBeforeFiringAndWalksToADistantEnemy) {
    PlayerBot::View view = Facing(kEast);
    // The enemy is a quarter turn from where the bot looks, so it must not fire yet, and at 10
    // units the stick is pushed fully, not just nudged.
    view.enemies = {{{0.0f, 0.0f, 10.0f}, glm::vec3(0.0f)}};
    const PlayerBot::Controls controls = PlayerBot::Decide(view);
    EXPECT_FALSE(controls.fire);
    EXPECT_NEAR(glm::length(controls.stick), 1.0f, 1e-4f);
    EXPECT_GT(controls.stick.y, 0.99f);
}

TEST(PlayerBotTest, LeadsAMovingEnemy) {
    PlayerBot::View view = Facing(kNorth);
    // Crossing eastward at 2 units a second, 5 away: the aim runs half a second ahead.
    view.enemies = {{{0.0f, 0.0f, 5.0f}, {2.0f, 0.0f, 0.0f}}};
    const PlayerBot::Controls controls = PlayerBot::Decide(view);
    // Half a second at 2 units a second puts the aim 1 unit east at 5 north, about 11 degrees off
    // the bot's facing, so it turns first.
    EXPECT_FALSE(controls.fire);
    EXPECT_GT(controls.stick.x, 0.0f);
}

TEST(PlayerBotTest, HoldsFireAndSidestepsWhenTheCoreCrystalIsInTheWay) {
    PlayerBot::View view = Facing(kNorth);
    view.enemies = {{{0.0f, 0.0f, 8.0f}, glm::vec3(0.0f)}};
    // Between the bot and the enemy, 0.2 off the line, so the shot is blocked even though the bot
    // already faces its target.
    view.coreCrystals = {{0.2f, 0.0f, 2.0f}};
    const PlayerBot::Controls controls = PlayerBot::Decide(view);
    EXPECT_FALSE(controls.fire);
    // The crystal lies a little east of the line, so the step goes west.
    EXPECT_LT(controls.stick.x, -0.99f);
}

TEST(PlayerBotTest, DodgesABulletComingAtIt) {
    PlayerBot::View view = Facing(kNorth);
    view.enemies = {{{0.0f, 0.0f, 5.0f}, glm::vec3(0.0f)}};
    // At 15 units a second the bullet covers the 4 units in about 0.27 s and passes 0.3 west of
    // the bot.
    view.enemyBullets = {{{-0.3f, 0.0f, 4.0f}, {0.0f, 0.0f, -15.0f}}};
    const PlayerBot::Controls controls = PlayerBot::Decide(view);
    // The bullet passes a little west, so the character steps east, out of its path.
    EXPECT_GT(controls.stick.x, 0.99f);
    // A bullet flying away is no threat.
    view.enemyBullets = {{{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 15.0f}}};
    // With the danger gone the bot is back to nudging toward the enemy, which is still 5 units
    // ahead.
    EXPECT_NEAR(PlayerBot::Decide(view).stick.y, PlayerBot::kTurnNudge, 1e-4f);
}

TEST(PlayerBotTest, GoesForANearbyPrizeWhenHurtAndSparesFriendsFromMissiles) {
    PlayerBot::View view = Facing(kNorth);
    view.health = 4;
    view.enemies = {{{0.0f, 0.0f, 5.0f}, glm::vec3(0.0f)}};
    // West, away from the enemy ahead, so the stick shows which of the two the hurt bot chose.
    view.prizes = {{-2.0f, 0.0f, 0.0f}};
    EXPECT_LT(PlayerBot::Decide(view).stick.x, -0.99f);

    view.health = 10;
    view.firesMissile = true;
    // The friend stands 1 unit beside the target. The same view without the friend fires, so it is
    // the friend that holds the missile back.
    view.characters = {view.position, {1.0f, 0.0f, 5.0f}};
    EXPECT_FALSE(PlayerBot::Decide(view).fire);
    view.characters = {view.position};
    EXPECT_TRUE(PlayerBot::Decide(view).fire);
}

TEST(PlayerBotTest, WithNoEnemyItCollectsTheNearestPrize) {
    PlayerBot::View view = Facing(kNorth);
    EXPECT_EQ(PlayerBot::Decide(view).stick, glm::vec2(0.0f));
    // The farther prize comes first in the list, so going north shows a choice by distance, not by
    // order.
    view.prizes = {{0.0f, 0.0f, -9.0f}, {0.0f, 0.0f, 7.0f}};
    EXPECT_GT(PlayerBot::Decide(view).stick.y, 0.99f);
}

TEST(PlayerBotTest, AFallenCharacterHeadsForAnyPrizeAndHoldsFire) {
    PlayerBot::View view = Facing(kNorth);
    view.down = true;
    view.health = 0;
    // Straight ahead and in range, where a standing character would fire.
    view.enemies = {{{0.0f, 0.0f, 5.0f}, glm::vec3(0.0f)}};
    view.prizes = {{9.0f, 0.0f, 0.0f}};
    const PlayerBot::Controls controls = PlayerBot::Decide(view);
    EXPECT_FALSE(controls.fire);
    EXPECT_GT(controls.stick.x, 0.99f);
}

}  // namespace
}  // namespace arena
