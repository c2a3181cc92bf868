/*
 * Checks the animator's parameters, the timing of its states and the pose and opacity it derives
 * from them. Tests set a bool or play a state by name, advance the engine by single frames or
 * spans of time, and read the result back. A state that ends, such as "fire", clears its name and
 * returns the pose to identity, whereas "die" stays current after its motion is over.
 */
#include "platform/render/animator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

glm::vec3 Offset(const Animator& animator) {
    // glm stores matrices by column, so column 3 holds the translation.
    return glm::vec3(animator.PoseMatrix()[3]);
}

TEST(AnimatorTest, BoolParametersNotifyOnlyOnChange) {
    testing::ManualEngine world;
    Animator& animator = world.engine->CreateObject("figure").AddComponent<Animator>();
    std::vector<std::string> changes;
    animator.boolChanged.Subscribe([&](const std::string& name, bool value) {
        changes.push_back(name + (value ? "=1" : "=0"));
    });
    // A parameter that was never set reads as false.
    EXPECT_FALSE(animator.GetBool("isRun"));
    animator.SetBool("isRun", true);
    animator.SetBool("isRun", true);
    animator.SetBool("isRun", false);
    // Three calls give two entries, because setting true a second time changes nothing.
    EXPECT_EQ(changes, (std::vector<std::string>{"isRun=1", "isRun=0"}));
}

TEST(AnimatorTest, PlayStartsFromTheBeginningEvenWhenPlaying) {
    testing::ManualEngine world;
    Animator& animator = world.engine->CreateObject("figure").AddComponent<Animator>();
    int played = 0;
    animator.statePlayed.Subscribe([&](const std::string& state, int layer) {
        EXPECT_EQ(state, "fire");
        EXPECT_EQ(layer, 0);
        ++played;
    });
    animator.Play("fire");
    world.Step(0.1);
    EXPECT_NEAR(animator.StateTime(), 0.1f, 1e-4f);
    animator.Play("fire");
    // The time is back at zero right after the call, without waiting for a frame, and the restart
    // is announced like the first start.
    EXPECT_EQ(animator.StateTime(), 0.0f);
    EXPECT_EQ(played, 2);
    // The recoil kicks back along -z and is over after its length.
    world.Step(0.05);
    EXPECT_LT(Offset(animator).z, 0.0f);
    // With the 0.05 s already played, this span carries the state past its end. The pose must then
    // be exactly identity, with no remnant of the kick.
    world.Run(animator.recoilSeconds);
    EXPECT_EQ(animator.CurrentState(), "");
    EXPECT_EQ(animator.PoseMatrix(), glm::mat4(1.0f));
}

// What the game and the peers read of the states (which is playing, for how long) is the same
// on an engine that draws nothing, such as a dedicated server.
TEST(AnimatorTest, StatesRunTheSameWithAndWithoutPresentation) {
    for (const bool presentation : {true, false}) {
        testing::ManualEngine world({}, [&](EngineConfig& config) { config.presentation = presentation; });
        Animator& animator = world.engine->CreateObject("figure").AddComponent<Animator>();
        world.Step(0.02);
        animator.Play("fire");
        // The second state runs on layer 1, so each layer keeps its own name and time. At 0.3 s
        // layer 0 has emptied while this one is still current.
        animator.Play("die", 1);
        // Whole frames of 0.02 s: 0.1 s in, then 0.3 s, past the recoil's 0.25 s.
        world.Run(0.1);
        EXPECT_EQ(animator.CurrentState(), "fire") << presentation;
        EXPECT_NEAR(animator.StateTime(), 0.1f, 1e-4f) << presentation;
        world.Run(0.2);
        EXPECT_EQ(animator.CurrentState(), "") << presentation;
        EXPECT_EQ(animator.CurrentState(1), "die") << presentation;
        EXPECT_NEAR(animator.StateTime(1), 0.3f, 1e-4f) << presentation;
    }
}

TEST(AnimatorTest, RunningBobsUpAndStopsWhenItEnds) {
    testing::ManualEngine world;
    Animator& animator = world.engine->CreateObject("figure").AddComponent<Animator>();
    animator.SetBool("isRun", true);
    float highest = 0.0f;
    for (int frame = 0; frame < 50; ++frame) {
        world.Step(0.02);
        EXPECT_GE(Offset(animator).y, 0.0f);
        highest = std::max(highest, Offset(animator).y);
    }
    // Frames sample the bob at intervals and can miss its exact peak, hence the margin of a tenth.
    EXPECT_NEAR(highest, animator.bobHeight, animator.bobHeight * 0.1f);
    animator.SetBool("isRun", false);
    // Half a second is allowed for the bob to settle after the flag is cleared, and nothing of it
    // may remain.
    world.Run(0.5);
    EXPECT_EQ(animator.PoseMatrix(), glm::mat4(1.0f));
}

TEST(AnimatorTest, DeathFallsThenFadesOut) {
    testing::ManualEngine world;
    Animator& animator = world.engine->CreateObject("figure").AddComponent<Animator>();
    animator.Play("die");
    world.Step(0.02);
    EXPECT_FLOAT_EQ(animator.Opacity(), 1.0f);
    world.Run(animator.fallSeconds);
    // Lying on its back: the object's up now points along -z.
    const glm::vec3 up = glm::vec3(animator.PoseMatrix() * glm::vec4(0, 1, 0, 0));
    EXPECT_NEAR(up.z, -1.0f, 1e-3f);
    EXPECT_NEAR(Offset(animator).y, -animator.sinkDepth, 1e-4f);
    // Half the fade should leave an opacity near 0.5. The wide band allows for whole frames and
    // for the 0.02 s played before the fall was timed.
    world.Run(animator.fadeSeconds * 0.5);
    EXPECT_GT(animator.Opacity(), 0.3f);
    EXPECT_LT(animator.Opacity(), 0.7f);
    // This runs beyond the end of the fade, so the opacity has to stop at 0 instead of going
    // negative.
    world.Run(animator.fadeSeconds);
    EXPECT_FLOAT_EQ(animator.Opacity(), 0.0f);
    EXPECT_EQ(animator.CurrentState(), "die");
}

}  // namespace
}  // namespace arena
