/*
 * Checks the order in which an engine calls its systems and components within a frame, and the
 * fraction of a fixed step left over when it presents. Recorders append a line per hook to a
 * shared HookLog, and tests compare that list or count entries in it. ManualEngine's clock moves
 * only by what a test gives it, so the number of fixed steps in a frame is known in advance. The
 * HookPasses tests change the object list while a pass walks it, and the FixedStepFraction tests
 * compare the leftover time with exact arithmetic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

using testing::ManualEngine;

// The recorders keep a reference to this. Tests declare it after the engine, so it is destroyed
// first, and a recorder must therefore not log from its destructor.
struct HookLog {
    std::vector<std::string> calls;
    // Starts outside the range of 0 to 1, so a presentation that did not run cannot pass for a
    // real fraction.
    float fractionAtPresent = -1.0f;
};

struct RecordingSystem : EngineSystem {
    explicit RecordingSystem(HookLog& out) : log(out) {}
    void BeforeFrame() override { log.calls.push_back("system:before-frame"); }
    void FixedStep(float) override { log.calls.push_back("system:fixed"); }
    void AfterFrame() override { log.calls.push_back("system:after-frame"); }
    void BeforePresentation() override { log.calls.push_back("system:before-presentation"); }
    void Render() override { log.calls.push_back("system:render"); }
    void Present() override { log.calls.push_back("system:present"); }
    HookLog& log;
};

struct RecordingComponent : Component {
    RecordingComponent(HookLog& out, std::string name) : log(out), label(std::move(name)) {}
    void OnFixedStep() override { log.calls.push_back(label + ":fixed"); }
    void OnFrame() override { log.calls.push_back(label + ":frame"); }
    void OnPresent() override {
        log.calls.push_back(label + ":present");
        // Taken inside the hook, so a test can compare what the presentation saw with what the
        // engine holds after the frame.
        log.fractionAtPresent = GetEngine().GetTime().fixedStepFraction;
    }
    void OnGuiPass() override { log.calls.push_back(label + ":gui"); }
    HookLog& log;
    std::string label;
};

TEST(PresentationStep, RunsAfterTheSimulationInItsOwnOrder) {
    ManualEngine m;
    HookLog log;
    m.engine->AddSystem(std::make_unique<RecordingSystem>(log));
    auto& component = m.engine->CreateObject("a").AddComponent<RecordingComponent>(log, "a");
    m.Step(0.02);  // starts the component; its first frame
    log.calls.clear();
    // Due after 0.01 s, so the next 0.02 s frame runs it. Its place in the list shows that
    // routines follow the frame hooks and precede the systems' AfterFrame.
    component.Invoke(0.01f, [&] { log.calls.push_back("routine"); });
    m.Step(0.02);
    EXPECT_TRUE(m.engine->RunsPresentation());
    // Comparing the whole list also catches a hook that runs twice or not at all, which checking
    // pairs of entries would miss.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"system:before-frame", "a:fixed", "system:fixed", "a:frame",
                                                   "routine", "system:after-frame", "system:before-presentation",
                                                   "a:present", "system:render", "a:gui", "system:present"}));
}

TEST(PresentationStep, OnceAFrameWhateverTheFixedSteps) {
    ManualEngine m;
    HookLog log;
    m.engine->CreateObject("a").AddComponent<RecordingComponent>(log, "a");
    // With steps of 0.02 s, 0.07 s gives three and leaves 0.01 s. The next frame brings that to
    // 0.015 s, still short of a step, yet it has its frame, present and gui hooks.
    m.Step(0.07);  // three fixed steps
    m.Step(0.005);  // none
    const auto count = [&](const std::string& call) { return std::count(log.calls.begin(), log.calls.end(), call); };
    EXPECT_EQ(count("a:fixed"), 3);
    EXPECT_EQ(count("a:frame"), 2);
    EXPECT_EQ(count("a:present"), 2);
    EXPECT_EQ(count("a:gui"), 2);
}

TEST(PresentationStep, AnEngineWithoutPresentationSimulatesButNeverPresents) {
    ManualEngine m({}, ManualEngine::WithoutPresentation);
    HookLog log;
    m.engine->AddSystem(std::make_unique<RecordingSystem>(log));
    m.engine->CreateObject("a").AddComponent<RecordingComponent>(log, "a");
    // Run splits the 0.2 s into ten frames of 0.02 s, each with one fixed step, hence the tens
    // below.
    m.Run(0.2);
    EXPECT_FALSE(m.engine->RunsPresentation());
    const auto count = [&](const std::string& call) { return std::count(log.calls.begin(), log.calls.end(), call); };
    EXPECT_EQ(count("a:fixed"), 10);
    EXPECT_EQ(count("a:frame"), 10);
    EXPECT_EQ(count("system:after-frame"), 10);
    for (const char* never : {"a:present", "a:gui", "system:before-presentation", "system:render", "system:present"}) {
        EXPECT_EQ(count(never), 0) << never;
    }
}

TEST(PresentationStep, AnObjectDestroyedInTheFrameHooksIsNotPresented) {
    ManualEngine m;
    HookLog log;
    struct Destroyer : Component {
        SceneObject* target = nullptr;
        void OnFrame() override {
            if (target != nullptr) GetEngine().Destroy(*target);
            // Cleared at once, because the object is released at the end of the frame and the
            // pointer would dangle in the next one.
            target = nullptr;
        }
    };
    // Created before its target, since hooks run in creation order and the destruction must come
    // before the target's own OnFrame.
    SceneObject& first = m.engine->CreateObject("first");
    Destroyer& destroyer = first.AddComponent<Destroyer>();
    SceneObject& doomed = m.engine->CreateObject("doomed");
    doomed.AddComponent<RecordingComponent>(log, "doomed");
    m.Step();
    log.calls.clear();
    destroyer.target = &doomed;
    m.Step();
    // The fixed step had already run when the object was destroyed; its frame, present and gui
    // hooks are all skipped.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"doomed:fixed"})) << "destroyed in the frame hooks, before its own";
}

TEST(HookPasses, ObjectsMadeDuringAPassWaitAndTheRestOfThePassStillRuns) {
    ManualEngine m;
    HookLog log;
    struct Spawner : Component {
        int made = 0;
        void OnFrame() override {
            // Enough to move the object list in memory while the pass walks it.
            for (int i = 0; i < 200; ++i) GetEngine().CreateObject("spawned").AddComponent<Spawner>();
            made += 200;
        }
    };
    // The reference is read again after the list has grown, so components must keep their address
    // when the list moves.
    Spawner& spawner = m.engine->CreateObject("spawner").AddComponent<Spawner>();
    // Stands behind the spawner in the list, so it would miss its hook, or get it twice, if the
    // growing list upset the walk.
    m.engine->CreateObject("after").AddComponent<RecordingComponent>(log, "after");
    m.Step();
    EXPECT_EQ(spawner.made, 200) << "the spawned spawners were not visited in the pass that made them";
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "after:frame"), 1);
    // The spawner, "after" and 200 spawned objects.
    EXPECT_EQ(m.engine->Objects().size(), 202u);
    m.Step();
    EXPECT_EQ(spawner.made, 400);
    // In the second frame 201 spawners make 200 each, which adds 40,200 objects to the 202.
    EXPECT_EQ(m.engine->Objects().size(), 202u + 201u * 200u) << "each spawner made its 200 in the next frame";
}

TEST(HookPasses, AnObjectDestroyedByAnEarlierOneInThePassIsSkipped) {
    ManualEngine m;
    HookLog log;
    struct Destroyer : Component {
        SceneObject* target = nullptr;
        void OnFixedStep() override {
            if (target != nullptr) GetEngine().Destroy(*target);
            target = nullptr;
        }
    };
    Destroyer& destroyer = m.engine->CreateObject("destroyer").AddComponent<Destroyer>();
    SceneObject& victim = m.engine->CreateObject("victim");
    victim.AddComponent<RecordingComponent>(log, "victim");
    m.engine->CreateObject("bystander").AddComponent<RecordingComponent>(log, "bystander");
    m.Step();
    log.calls.clear();
    // The victim sits between the destroyer and the bystander. It must drop out of the pass
    // already running, while the bystander behind it still gets all its hooks.
    destroyer.target = &victim;
    m.Step();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"bystander:fixed", "bystander:frame", "bystander:present",
                                                   "bystander:gui"}));
    EXPECT_EQ(m.engine->Objects().size(), 2u);
}

// The fraction of a step left in the accumulator, as whole nanoseconds would leave it.
double ExpectedFraction(long long frames, long long frameNanoseconds) {
    const long long step = std::chrono::nanoseconds(Engine::kFixedStep).count();
    // The remainder is taken in whole nanoseconds, so no rounding error builds up over the frames.
    // Two frames of 16,666,667 ns make 33,333,334, which leaves 13,333,334 of a 20,000,000 ns
    // step, or about 0.667.
    return static_cast<double>((frames * frameNanoseconds) % step) / static_cast<double>(step);
}

TEST(FixedStepFraction, ThirtyMillisecondFramesAlternateBetweenHalfAndNone) {
    ManualEngine m;
    HookLog log;
    m.engine->CreateObject("a").AddComponent<RecordingComponent>(log, "a");
    // The first 30 ms hold one step and leave 10 of 20 ms, so 0.5. The next frame makes that 40
    // ms, exactly two steps, and leaves nothing.
    const std::vector<float> expected = {0.5f, 0.0f, 0.5f, 0.0f, 0.5f};
    for (const float fraction : expected) {
        m.Step(0.03);
        EXPECT_FLOAT_EQ(m.engine->GetTime().fixedStepFraction, fraction);
        EXPECT_FLOAT_EQ(log.fractionAtPresent, fraction) << "the presentation sees the frame's fraction";
    }
}

TEST(FixedStepFraction, FollowsTheDisplayRate) {
    for (const long long frameNanoseconds : {16'666'667LL, 6'944'444LL}) {
        ManualEngine m;
        float smallest = 1.0f;
        float largest = 0.0f;
        for (long long frame = 1; frame <= 300; ++frame) {
            // Moves the clock by whole nanoseconds instead of calling Step with seconds, so the
            // engine's remainder can match the integer one in ExpectedFraction.
            m.clock->Advance(std::chrono::nanoseconds(frameNanoseconds));
            m.engine->Tick();
            const float fraction = m.engine->GetTime().fixedStepFraction;
            ASSERT_NEAR(fraction, ExpectedFraction(frame, frameNanoseconds), 1e-6)
                << "frame " << frame << " of " << frameNanoseconds << " ns";
            ASSERT_GE(fraction, 0.0f);
            // A fraction of 1 would be a full step that the engine should already have taken.
            ASSERT_LT(fraction, 1.0f);
            smallest = std::min(smallest, fraction);
            largest = std::max(largest, fraction);
        }
        // At 16,666,667 ns the fraction falls from 5/6 by about 1/6 a frame. After six frames,
        // 100,000,002 ns, just 2 ns are left over, so both bounds are reached.
        EXPECT_LT(smallest, 0.05f) << "the fraction comes back round to a fresh step";
        EXPECT_GT(largest, 0.75f);
    }
    ManualEngine sixty;
    sixty.clock->Advance(std::chrono::nanoseconds(16'666'667));
    sixty.engine->Tick();
    EXPECT_NEAR(sixty.engine->GetTime().fixedStepFraction, 5.0 / 6.0, 1e-6) << "no step yet: 16.7 of 20 ms";
    sixty.clock->Advance(std::chrono::nanoseconds(16'666'667));
    sixty.engine->Tick();
    EXPECT_NEAR(sixty.engine->GetTime().fixedStepFraction, 2.0 / 3.0, 1e-6) << "one step, 13.3 ms over";
}

TEST(FixedStepFraction, AStallLeavesOnlyWhatTheStepsDidNotCatchUp) {
    ManualEngine m;
    m.Step(10.0);  // 250 ms counted: twelve steps and half of one
    // Uncapped, 10 s would be exactly 500 steps with a fraction of 0. Getting 0.5 shows that the
    // time beyond the cap is dropped and not carried into later frames.
    EXPECT_FLOAT_EQ(m.engine->GetTime().fixedStepFraction, 0.5f);
}

}  // namespace
}  // namespace arena
