/*
 * Checks the coroutines and delayed calls a component can start on the engine. StartRoutine runs a
 * routine up to its first wait, and the engine's frames resume it as game time passes.
 * ManualEngine supplies that time in frames of 0.02 s, so the frame in which a wait ends can be
 * worked out. The tests also check that destroying or deactivating an object drops what it had
 * pending.
 */
#include <gtest/gtest.h>

#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

using testing::ManualEngine;

// The routines write to the component's own fields, so resuming one after its component is gone
// would touch freed memory.
struct Waiter : Component {
    std::vector<double> stamps;
    bool finished = false;
    Routine WaitTwice() {
        co_await WaitSeconds{1.0f};
        stamps.push_back(GetEngine().GetTime().time);
        co_await WaitSeconds{0.5f};
        stamps.push_back(GetEngine().GetTime().time);
        finished = true;
    }
    Routine EveryFrame(int frames) {
        for (int i = 0; i < frames; ++i) {
            // The stamp comes before the wait, so the first is taken inside StartRoutine. With
            // three frames, the third stamp falls in the second frame and the routine finishes in
            // the third.
            stamps.push_back(GetEngine().GetTime().time);
            co_await NextFrame{};
        }
        finished = true;
    }
};

TEST(Routines, WaitsResumeOnGameTime) {
    ManualEngine m;
    Waiter& waiter = m.engine->CreateObject("waiter").AddComponent<Waiter>();
    // Moves game time to 0.02 s before the routine starts, so its first wait ends at 1.02 s and
    // not at 1.00.
    m.Step();
    waiter.StartRoutine(waiter.WaitTwice());
    // Time is now 0.98 s, short of 1.02. The next run goes to 1.04 s and so passes it.
    m.Run(0.96);
    EXPECT_TRUE(waiter.stamps.empty());
    m.Run(0.06);
    ASSERT_EQ(waiter.stamps.size(), 1u);
    EXPECT_NEAR(waiter.stamps[0], 1.02, 1e-6);
    // The second wait counts from 1.02 s, so it ends at 1.52 s, within this run to 1.54 s.
    m.Run(0.5);
    ASSERT_EQ(waiter.stamps.size(), 2u);
    EXPECT_TRUE(waiter.finished);
    EXPECT_EQ(m.engine->GetRoutines().PendingCount(), 0u);
}

TEST(Routines, RunUntilTheFirstWaitAtOnceThenOncePerFrame) {
    ManualEngine m;
    Waiter& waiter = m.engine->CreateObject("waiter").AddComponent<Waiter>();
    waiter.StartRoutine(waiter.EveryFrame(3));
    EXPECT_EQ(waiter.stamps.size(), 1u);
    m.Step();
    m.Step();
    EXPECT_EQ(waiter.stamps.size(), 3u);
    m.Step();
    EXPECT_TRUE(waiter.finished);
}

TEST(Routines, AreDroppedWithTheirComponentOrWhenDeactivated) {
    ManualEngine m;
    SceneObject& doomed = m.engine->CreateObject("doomed");
    Waiter& first = doomed.AddComponent<Waiter>();
    first.StartRoutine(first.WaitTwice());
    bool invoked = false;
    first.Invoke(0.1f, [&] { invoked = true; });
    m.engine->Destroy(doomed);

    SceneObject& paused = m.engine->CreateObject("paused");
    Waiter& second = paused.AddComponent<Waiter>();
    second.StartRoutine(second.WaitTwice());
    paused.SetActive(false);

    // Long enough for every wait started above to have ended, so a silent result means they were
    // dropped and not merely still waiting.
    m.Run(2.0);
    // The destroyed component is released with its object at the end of the first frame, so
    // only what lives outside it can be read now.
    EXPECT_FALSE(invoked);
    EXPECT_TRUE(second.stamps.empty());
    // Deactivating discards a routine; one that was just paused would still be counted here.
    EXPECT_EQ(m.engine->GetRoutines().PendingCount(), 0u);
}

TEST(Routines, InvokeRunsOnceAfterItsDelay) {
    ManualEngine m;
    Waiter& waiter = m.engine->CreateObject("waiter").AddComponent<Waiter>();
    int calls = 0;
    waiter.Invoke(0.3f, [&] { ++calls; });
    m.Run(0.28);
    EXPECT_EQ(calls, 0);
    // Time reaches 1.28 s, in which a call repeating every 0.3 s would have run four times.
    m.Run(1.0);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace arena
