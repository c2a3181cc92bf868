/*
 * Takes a timed effect from the pool, lets its countdown run out and takes it again, to check that
 * the timer stores the effect and that a reused one starts with the full time.
 */
#include <gtest/gtest.h>

#include "pools/game_object_pool.h"
#include "tests/platform/core/manual_engine.h"
#include "world/disapper.h"

namespace arena {
namespace {

using testing::ManualEngine;

TEST(Disapper, CountsDownWhileOutAndReturnsWithAFullCountdown) {
    ManualEngine m;
    m.engine->CreateObject("Pool").AddComponent<GameObjectPool>();
    GameObjectPool& pool = *GameObjectPool::Instance(*m.engine);
    // Sets a display time of 2 s, which is four frames of 0.5 s. Both values are exact in binary,
    // so the countdown gathers no rounding error.
    const Template flash("Flash", [](SceneObject& object) { object.AddComponent<Disapper>()._DisapperTime = 2.0f; });
    SceneObject& effect = pool.Get(flash, {}, {});
    Disapper& timer = *effect.GetComponent<Disapper>();

    // Frames of 0.5 s: the countdown reads 2, 1.5, 1, 0.5, 0 at the start of frames one to five.
    for (int frame = 1; frame <= 4; ++frame) {
        m.Step(0.5);
        EXPECT_TRUE(effect.ActiveSelf()) << "frame " << frame;
        EXPECT_FLOAT_EQ(timer.TimeLeft(), 2.0f - 0.5f * static_cast<float>(frame));
    }
    m.Step(0.5);
    EXPECT_FALSE(effect.ActiveSelf()) << "stored on the fifth frame";
    // The countdown is already full while the effect is stored, before the pool hands it out
    // again.
    EXPECT_FLOAT_EQ(timer.TimeLeft(), 2.0f);

    // The same address shows that the pool reused the stored object, which makes the next reading
    // a test of the refill.
    EXPECT_EQ(&pool.Get(flash, {}, {}), &effect);
    m.Step(0.5);
    EXPECT_FLOAT_EQ(timer.TimeLeft(), 1.5f) << "a reuse starts from the full display time";
}

}  // namespace
}  // namespace arena
