#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/euler.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

using testing::ManualEngine;

// Records every hook it receives, with the names of the sibling components it could see.
struct Recorder : Component {
    std::vector<std::string>* calls;
    std::string label;
    Recorder(std::vector<std::string>* out, std::string name) : calls(out), label(std::move(name)) {}
    void OnCreate() override { calls->push_back(label + ":create"); }
    void OnStart() override { calls->push_back(label + ":start"); }
    void OnFixedStep() override { calls->push_back(label + ":fixed"); }
    void OnFrame() override { calls->push_back(label + ":frame"); }
    void OnDestroyed() override { calls->push_back(label + ":destroyed"); }
};

struct Counter : Component {
    int fixedSteps = 0;
    int frames = 0;
    void OnFixedStep() override { ++fixedSteps; }
    void OnFrame() override { ++frames; }
};

TEST(FrameLoop, FixedStepsComeFromTheAccumulator) {
    ManualEngine m;
    Counter& counter = m.engine->CreateObject("counter").AddComponent<Counter>();
    struct Case {
        double frame;
        int expectedSteps;
    };
    // 50 Hz: 7 ms frames give a step every third frame (21 ms), with the remainder carried.
    const std::vector<Case> cases = {{0.05, 2}, {0.05, 3}, {0.007, 0}, {0.007, 0}, {0.007, 1}, {0.02, 1}};
    int total = 0;
    for (const Case& c : cases) {
        m.Step(c.frame);
        total += c.expectedSteps;
        EXPECT_EQ(counter.fixedSteps, total) << "after a frame of " << c.frame;
    }
    EXPECT_EQ(counter.frames, static_cast<int>(cases.size()));
}

// The loop of an engine without presentation sleeps until the next step; ticking then gives one.
TEST(FrameLoop, TheNextFixedStepIsDueWhenItSays) {
    ManualEngine m;
    Counter& counter = m.engine->CreateObject("counter").AddComponent<Counter>();
    const std::vector<std::chrono::nanoseconds> frames = {std::chrono::milliseconds(7), std::chrono::milliseconds(31),
                                                          std::chrono::milliseconds(20), std::chrono::milliseconds(1)};
    for (const std::chrono::nanoseconds frame : frames) {
        m.clock->Advance(frame);
        m.engine->Tick();
        const std::chrono::nanoseconds wait = m.engine->UntilNextFixedStep();
        EXPECT_GT(wait, std::chrono::nanoseconds(0));
        EXPECT_LE(wait, Engine::kFixedStep);
        const int steps = counter.fixedSteps;
        m.clock->Advance(wait - std::chrono::nanoseconds(1));
        EXPECT_EQ(m.engine->UntilNextFixedStep(), std::chrono::nanoseconds(1));
        m.clock->Advance(std::chrono::nanoseconds(1));
        m.engine->Tick();
        EXPECT_EQ(counter.fixedSteps, steps + 1) << "after a frame of " << frame.count() << " ns";
    }
}

// Components that leave a hook at its default are passed over from then on; those next to them,
// and those added later, also to an object whose components all were passed over and also from
// inside a hook, still get every call.
TEST(FrameLoop, EmptyHooksAreSkippedAndTheRestStillRun) {
    struct Adder : Component {
        SceneObject* target = nullptr;
        Counter* added = nullptr;
        void OnFrame() override {
            if (added == nullptr) added = &target->AddComponent<Counter>();
        }
    };
    ManualEngine m;
    SceneObject& quiet = m.engine->CreateObject("quiet");
    quiet.AddComponent<Component>();
    SceneObject& quietToo = m.engine->CreateObject("quiet too");
    quietToo.AddComponent<Component>();
    SceneObject& mixed = m.engine->CreateObject("mixed");
    mixed.AddComponent<Component>();
    Counter& first = mixed.AddComponent<Counter>();
    // More components than the walk keeps a mark for: those past the marks still run.
    SceneObject& crowded = m.engine->CreateObject("crowded");
    for (int i = 0; i < 70; ++i) crowded.AddComponent<Component>();
    Counter& crowdedLast = crowded.AddComponent<Counter>();
    for (int i = 0; i < 3; ++i) m.Step(0.02);
    Counter& later = mixed.AddComponent<Counter>();
    Counter& woken = quiet.AddComponent<Counter>();
    Adder& adder = m.engine->CreateObject("adder").AddComponent<Adder>();
    adder.target = &quietToo;
    for (int i = 0; i < 3; ++i) m.Step(0.02);
    for (const Counter* counter : {&first, &crowdedLast}) {
        EXPECT_EQ(counter->frames, 6);
        EXPECT_EQ(counter->fixedSteps, 6);
    }
    for (const Counter* counter : {&later, &woken}) {
        EXPECT_EQ(counter->frames, 3);
        EXPECT_EQ(counter->fixedSteps, 3);
    }
    // Added in the first of those frames, started in the next.
    ASSERT_NE(adder.added, nullptr);
    EXPECT_EQ(adder.added->frames, 2);
    EXPECT_EQ(adder.added->fixedSteps, 2);
}

// A component waiting to start, for its enabled flag or for its object to become active, starts
// in the first frame after that changes, however many frames it waited through.
TEST(FrameLoop, PendingComponentsStartOnceTheyMay) {
    struct Case {
        const char* what;
        bool disabled;
        bool inactive;
    };
    for (const Case& c : {Case{"disabled", true, false}, Case{"inactive", false, true}, Case{"both", true, true}}) {
        ManualEngine m;
        SceneObject& object = m.engine->CreateObject(c.what);
        Counter& counter = object.AddComponent<Counter>();
        counter.enabled = !c.disabled;
        object.SetActive(!c.inactive);
        for (int i = 0; i < 5; ++i) m.Step(0.02);
        EXPECT_FALSE(counter.HasStarted()) << c.what;
        counter.enabled = true;
        m.Step(0.02);
        EXPECT_EQ(counter.HasStarted(), !c.inactive) << c.what;
        object.SetActive(true);
        m.Step(0.02);
        EXPECT_TRUE(counter.HasStarted()) << c.what;
    }
}

// A kept answer, found or not, gives way to a component added later.
// Only a change that may make an object active looks at the waiting components again: a new
// parent does, and so does an ancestor's flag set; other objects going away or going inactive
// start nothing.
TEST(FrameLoop, AWaitingComponentStartsWhenANewParentOrAnAncestorMakesItActive) {
    struct Case {
        const char* what;
        bool byParent;
    };
    for (const Case& c : {Case{"moved under an active parent", true}, Case{"its parent's flag set", false}}) {
        ManualEngine m;
        SceneObject& hidden = m.engine->CreateObject("hidden");
        hidden.SetActive(false);
        SceneObject& shown = m.engine->CreateObject("shown");
        SceneObject& child = m.engine->CreateObject("child", &hidden.transform);
        Counter& counter = child.AddComponent<Counter>();
        SceneObject& bystander = m.engine->CreateObject("bystander");
        m.Step(0.02);
        bystander.SetActive(false);
        m.Step(0.02);
        m.engine->Destroy(bystander);
        m.Step(0.02);
        EXPECT_FALSE(counter.HasStarted()) << c.what;
        if (c.byParent) {
            child.transform.SetParent(&shown.transform);
        } else {
            hidden.SetActive(true);
        }
        m.Step(0.02);
        EXPECT_TRUE(counter.HasStarted()) << c.what;
        EXPECT_EQ(counter.fixedSteps, 1) << c.what;
    }
}

TEST(Components, GetComponentSeesComponentsAddedAfterALookup) {
    ManualEngine m;
    SceneObject& object = m.engine->CreateObject("holder");
    EXPECT_EQ(object.GetComponent<Counter>(), nullptr);
    Component& plain = object.AddComponent<Component>();
    EXPECT_EQ(object.GetComponent<Component>(), &plain);
    EXPECT_EQ(object.GetComponent<Counter>(), nullptr);
    Counter& counter = object.AddComponent<Counter>();
    EXPECT_EQ(object.GetComponent<Counter>(), &counter);
    EXPECT_EQ(object.GetComponent<Component>(), &plain);
    object.AddComponent<Counter>();
    EXPECT_EQ(object.GetComponent<Counter>(), &counter);
}

TEST(FrameLoop, OneSecondOfOddFramesGivesFiftyStepsAndTheTimeAdds) {
    ManualEngine m;
    Counter& counter = m.engine->CreateObject("counter").AddComponent<Counter>();
    for (int i = 0; i < 60; ++i) m.clock->Advance(std::chrono::nanoseconds(16'666'667)), m.engine->Tick();
    EXPECT_EQ(counter.fixedSteps, 50);
    EXPECT_NEAR(m.engine->GetTime().time, 1.0, 1e-6);
    EXPECT_FLOAT_EQ(m.engine->GetTime().deltaTime, 0.016666667f);
}

TEST(FrameLoop, ALongStallIsNotCaughtUpInFull) {
    ManualEngine m;
    Counter& counter = m.engine->CreateObject("counter").AddComponent<Counter>();
    m.Step(10.0);
    EXPECT_EQ(counter.fixedSteps, 12);  // 250 ms of the stall at 20 ms a step
}

TEST(Lifecycle, HooksRunInOrderAndStartWaitsForActivation) {
    ManualEngine m;
    std::vector<std::string> calls;
    SceneObject& object = m.engine->CreateObject("thing");
    object.SetActive(false);
    object.AddComponent<Recorder>(&calls, "a");
    EXPECT_EQ(calls, (std::vector<std::string>{"a:create"}));
    m.Step(0.02);
    EXPECT_EQ(calls.size(), 1u) << "an inactive component neither starts nor runs";
    object.SetActive(true);
    m.Step(0.02);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:create", "a:start", "a:fixed", "a:frame"}));
    m.engine->Destroy(object);
    EXPECT_EQ(calls.back(), "a:destroyed");
    m.Step(0.02);
    EXPECT_EQ(calls.back(), "a:destroyed") << "a destroyed component gets no more hooks";
}

// A hook that adds a component to an older object, destroys a later one and makes a new one:
// from the next walk on the added component runs at its object's place, before the objects
// made after that one; the destroyed one gets no hook, in the rest of this walk either.
TEST(Lifecycle, ComponentsAddedOrDestroyedByAHookJoinOrLeaveTheWalksAtTheirPlace) {
    struct Changer : Component {
        bool inFixedStep = false;
        std::function<void()> change;
        void Run(bool fixed) {
            if (fixed == inFixedStep && change) std::exchange(change, nullptr)();
        }
        void OnFixedStep() override { Run(true); }
        void OnFrame() override { Run(false); }
    };
    using Calls = std::vector<std::string>;
    struct Case {
        const char* what;
        bool inFixedStep;
        Calls stepOfTheChange;
    };
    const Case cases[] = {
        {"from a fixed step hook", true,
         {"a1:fixed", "a2:create", "b1:destroyed", "c1:create", "d1:fixed", "a2:start", "c1:start", "a1:frame",
          "a2:frame", "d1:frame", "c1:frame"}},
        {"from a frame hook", false,
         {"a1:fixed", "b1:fixed", "d1:fixed", "a1:frame", "a2:create", "b1:destroyed", "c1:create", "d1:frame"}},
    };
    for (const Case& c : cases) {
        // Declared first: the engine's teardown still reports to it.
        Calls calls;
        ManualEngine m;
        SceneObject& a = m.engine->CreateObject("a");
        a.AddComponent<Recorder>(&calls, "a1");
        Changer& changer = m.engine->CreateObject("changer").AddComponent<Changer>();
        changer.inFixedStep = c.inFixedStep;
        SceneObject& b = m.engine->CreateObject("b");
        b.AddComponent<Recorder>(&calls, "b1");
        m.engine->CreateObject("d").AddComponent<Recorder>(&calls, "d1");
        m.Step(0.02);
        changer.change = [&] {
            a.AddComponent<Recorder>(&calls, "a2");
            m.engine->Destroy(b);
            m.engine->CreateObject("c").AddComponent<Recorder>(&calls, "c1");
        };
        calls.clear();
        m.Step(0.02);
        EXPECT_EQ(calls, c.stepOfTheChange) << c.what;
        calls.clear();
        m.Step(0.02);
        const Calls started = c.inFixedStep ? Calls{} : Calls{"a2:start", "c1:start"};
        Calls next = started;
        for (const char* call : {"a1:fixed", "a2:fixed", "d1:fixed", "c1:fixed", "a1:frame", "a2:frame", "d1:frame",
                                 "c1:frame"}) {
            next.push_back(call);
        }
        EXPECT_EQ(calls, next) << c.what;
    }
}

TEST(Lifecycle, DestroyTakesChildrenAndClearsReferencesAtOnce) {
    ManualEngine m;
    std::vector<std::string> calls;
    SceneObject& parent = m.engine->CreateObject("parent");
    SceneObject& child = m.engine->CreateObject("child", &parent.transform);
    child.AddComponent<Recorder>(&calls, "child");
    const Ref<SceneObject> childRef = MakeRef(&child);
    const ObjectId childId = child.Id();
    m.engine->Destroy(parent);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(m.engine->FindById(childId), nullptr);
    EXPECT_EQ(m.engine->Find("child"), nullptr);
    EXPECT_EQ(calls.back(), "child:destroyed");
    m.Step();
    EXPECT_TRUE(m.engine->Objects().empty());
}

TEST(Lifecycle, DelayedDestroyWaitsForGameTime) {
    ManualEngine m;
    SceneObject& object = m.engine->CreateObject("short-lived");
    const Ref<SceneObject> ref = MakeRef(&object);
    m.engine->Destroy(object, 1.0f);
    m.Run(0.98);
    EXPECT_TRUE(ref);
    m.Run(0.04);
    EXPECT_FALSE(ref);
}

TEST(Templates, InstancesAreNamedAfterTheTemplateAndSeeTheirWholeBuild) {
    std::vector<std::string> calls;  // outlives the engine, whose teardown still reports
    ManualEngine m;
    struct SeesSibling : Component {
        bool sawRecorder = false;
        void OnCreate() override { sawRecorder = Object().GetComponent<Recorder>() != nullptr; }
    };
    const Template crate("Crate", [&](SceneObject& object) {
        object.tag = "Box1";
        object.AddComponent<SeesSibling>();
        object.AddComponent<Recorder>(&calls, "crate");
    });
    SceneObject& made = m.engine->CreateInstance(crate, {1.0f, 2.0f, 3.0f}, QuatFromEuler({0.0f, 90.0f, 0.0f}));
    EXPECT_EQ(made.name, "Crate(Clone)");
    EXPECT_TRUE(made.GetComponent<SeesSibling>()->sawRecorder);
    EXPECT_EQ(made.transform.Position(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(made.transform.Forward().x, 1.0f, 1e-6f);
    EXPECT_EQ(crate.Id(), Template::IdOf("Crate"));
    EXPECT_EQ(m.engine->FindWithTag("Box1").size(), 1u);
}

TEST(Find, ByNameTagAndTypeSeeOnlyActiveObjects) {
    ManualEngine m;
    SceneObject& hidden = m.engine->CreateObject("Target");
    hidden.AddComponent<Counter>();
    hidden.tag = "Enemy";
    hidden.SetActive(false);
    EXPECT_EQ(m.engine->Find("Target"), nullptr);
    EXPECT_TRUE(m.engine->FindWithTag("Enemy").empty());
    EXPECT_EQ(m.engine->FindFirst<Counter>(), nullptr);
    SceneObject& shown = m.engine->CreateObject("Target");
    Counter& counter = shown.AddComponent<Counter>();
    EXPECT_EQ(m.engine->Find("Target"), &shown);
    EXPECT_EQ(m.engine->FindFirst<Counter>(), &counter);
    counter.enabled = false;
    EXPECT_EQ(m.engine->FindFirst<Counter>(), nullptr);
}

TEST(Activity, FollowsEveryChangeOfAnAncestorsFlagOrOfTheParent) {
    ManualEngine m;
    SceneObject& root = m.engine->CreateObject("root");
    SceneObject& middle = m.engine->CreateObject("middle", &root.transform);
    SceneObject& leaf = m.engine->CreateObject("leaf", &middle.transform);
    SceneObject& elsewhere = m.engine->CreateObject("elsewhere");
    Counter& counter = leaf.AddComponent<Counter>();
    EXPECT_TRUE(leaf.ActiveInHierarchy());
    root.SetActive(false);
    EXPECT_FALSE(leaf.ActiveInHierarchy());
    EXPECT_FALSE(counter.IsActiveAndEnabled());
    EXPECT_EQ(m.engine->FindFirst<Counter>(), nullptr);
    leaf.transform.SetParent(&elsewhere.transform);
    EXPECT_TRUE(leaf.ActiveInHierarchy()) << "moved out from under the inactive root";
    elsewhere.SetActive(false);
    EXPECT_FALSE(leaf.ActiveInHierarchy());
    leaf.transform.SetParent(&middle.transform);
    EXPECT_FALSE(leaf.ActiveInHierarchy()) << "back under the inactive root";
    root.SetActive(true);
    EXPECT_TRUE(leaf.ActiveInHierarchy());
    EXPECT_TRUE(middle.ActiveInHierarchy());
    m.Step();
    EXPECT_EQ(counter.frames, 1);
    middle.SetActive(false);
    m.Step();
    EXPECT_EQ(counter.frames, 1) << "no hooks under an inactive parent";
    EXPECT_TRUE(root.ActiveInHierarchy());
    leaf.transform.SetParent(nullptr);
    m.Step();
    EXPECT_EQ(counter.frames, 2);
}

// An object that sat inactive through several passes runs its hooks again from the pass in which
// it is active once more: whether its own flag or its parent's changed, and whether that happened
// between frames or in the fixed step of an object before it.
TEST(Activity, AnObjectActiveAgainRunsItsHooksFromThatPassOn) {
    struct Switcher : Component {
        SceneObject* target = nullptr;
        void OnFixedStep() override {
            if (target != nullptr) target->SetActive(true);
            target = nullptr;
        }
    };
    struct Case {
        const char* what;
        bool throughParent;
        bool fromHook;
    };
    for (const Case& c : {Case{"own flag", false, false}, Case{"parent's flag", true, false},
                          Case{"own flag, from a hook", false, true}, Case{"parent's flag, from a hook", true, true}}) {
        // Declared first: the engine's teardown still reports to it.
        std::vector<std::string> calls;
        ManualEngine m;
        Switcher& switcher = m.engine->CreateObject("switcher").AddComponent<Switcher>();
        SceneObject& parent = m.engine->CreateObject("parent");
        SceneObject& child = m.engine->CreateObject("child", &parent.transform);
        child.AddComponent<Recorder>(&calls, "c");
        m.Step(0.02);
        SceneObject& switched = c.throughParent ? parent : child;
        switched.SetActive(false);
        calls.clear();
        for (int i = 0; i < 3; ++i) m.Step(0.02);
        EXPECT_TRUE(calls.empty()) << c.what;
        if (c.fromHook) {
            switcher.target = &switched;
        } else {
            switched.SetActive(true);
        }
        m.Step(0.02);
        EXPECT_EQ(calls, (std::vector<std::string>{"c:fixed", "c:frame"})) << c.what;
    }
}

TEST(Transform, ChildrenFollowTheirParent) {
    ManualEngine m;
    SceneObject& parent = m.engine->CreateObject("parent");
    SceneObject& child = m.engine->CreateObject("child");
    child.transform.SetPosition({0.0f, 0.0f, 1.0f});
    child.transform.SetParent(&parent.transform);
    parent.transform.SetPosition({5.0f, 0.0f, 0.0f});
    parent.transform.SetEulerAngles({0.0f, 90.0f, 0.0f});
    const glm::vec3 world = child.transform.Position();
    EXPECT_NEAR(world.x, 6.0f, 1e-5f);
    EXPECT_NEAR(world.z, 0.0f, 1e-5f);
    child.transform.SetParent(nullptr);
    EXPECT_NEAR(child.transform.localPosition.x, 6.0f, 1e-5f) << "the world pose stays";
}

}  // namespace
}  // namespace arena
