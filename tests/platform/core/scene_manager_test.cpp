/*
 * Checks loading scenes by name, by build index and in the background. The fixture registers three
 * scenes, each with a builder function that creates its objects, and records the names that
 * sceneLoaded announces. Tests then load one scene after another and look objects up by name to
 * see which went with their scene and which stayed. Every test has its own engine, so scenes and
 * objects do not carry over.
 */
#include <gtest/gtest.h>

#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

using testing::ManualEngine;

struct ScenesFixture : ::testing::Test {
    ManualEngine m;
    std::vector<std::string> loaded;
    void SetUp() override {
        SceneManager& scenes = m.engine->GetScenes();
        scenes.Register("Launch", 0, [](Engine& engine) {
            // Persistent objects outlive the scene that made them; "LaunchOnly" is its
            // counterpart, which must go at the next single load.
            engine.MarkPersistent(engine.CreateObject("Keeper"));
            engine.CreateObject("LaunchOnly");
        });
        scenes.Register("StartMenu", 1, [](Engine& engine) {
            engine.CreateObject("Menu");
            engine.CreateObject("Panel");
        });
        scenes.Register("InGame", 2, [](Engine& engine) { engine.CreateObject("Arena"); });
        scenes.sceneLoaded.Subscribe([this](const std::string& name, LoadSceneMode) { loaded.push_back(name); });
    }
};

TEST_F(ScenesFixture, SingleLoadReplacesTheSceneAndKeepsPersistentObjects) {
    SceneManager& scenes = m.engine->GetScenes();
    ASSERT_TRUE(scenes.LoadScene(0));
    // Made outside a builder, yet it belongs to the active scene and so goes when that scene is
    // replaced.
    SceneObject* runtime = &m.engine->CreateObject("MadeAtRunTime");
    EXPECT_EQ(runtime->Scene(), scenes.ActiveScene());
    ASSERT_TRUE(scenes.LoadScene("StartMenu"));
    EXPECT_NE(m.engine->Find("Keeper"), nullptr);
    EXPECT_EQ(m.engine->Find("LaunchOnly"), nullptr);
    EXPECT_EQ(m.engine->Find("MadeAtRunTime"), nullptr);
    // The index counts from 0 in the order the scene's builder creates objects: "Menu" is 0 and
    // "Panel" is 1. Objects of the earlier scene do not add to it.
    EXPECT_EQ(m.engine->Find("Panel")->placementIndex, 1);
    EXPECT_EQ(scenes.ActiveSceneName(), "StartMenu");
    EXPECT_EQ(loaded, (std::vector<std::string>{"Launch", "StartMenu"}));
}

TEST_F(ScenesFixture, ASceneObjectPutUnderAPersistentOneGoesWithItsScene) {
    SceneManager& scenes = m.engine->GetScenes();
    ASSERT_TRUE(scenes.LoadScene(0));
    ASSERT_TRUE(scenes.LoadScene("InGame"));
    SceneObject& keeper = *m.engine->Find("Keeper");
    SceneObject& carried = m.engine->CreateObject("Carried");
    m.engine->CreateObject("CarriedPart", &carried.transform);
    // Moving under a persistent parent does not make the object persistent. It still belongs to
    // "InGame" and takes its own child along when that scene goes.
    carried.transform.SetParent(&keeper.transform, true);
    // Created directly under the keeper, so it stays with it, unlike the object that was moved
    // there.
    SceneObject& keepersOwn = m.engine->CreateObject("KeepersOwn", &keeper.transform);
    ASSERT_TRUE(scenes.LoadScene("StartMenu"));
    EXPECT_EQ(m.engine->Find("Carried"), nullptr);
    EXPECT_EQ(m.engine->Find("CarriedPart"), nullptr);
    EXPECT_EQ(m.engine->Find("Keeper"), &keeper);
    EXPECT_EQ(m.engine->Find("KeepersOwn"), &keepersOwn);
    // The keeper's list must lose its entry for the removed child, or it would point at a released
    // object.
    EXPECT_EQ(keeper.transform.Children().size(), 1u);
}

TEST_F(ScenesFixture, BackgroundLoadCompletesOnTheNextFrame) {
    SceneManager& scenes = m.engine->GetScenes();
    scenes.LoadScene("StartMenu");
    const auto load = scenes.LoadSceneAsync("InGame");
    bool completed = false;
    // Subscribing after the call is early enough, because the load does not complete before the
    // next frame.
    load->completed.Subscribe([&] { completed = true; });
    EXPECT_FALSE(load->isDone);
    // The old scene stays in place until the new one is built, so the frame in between is not
    // empty.
    EXPECT_NE(m.engine->Find("Menu"), nullptr);
    m.Step();
    EXPECT_TRUE(load->isDone);
    EXPECT_TRUE(completed);
    EXPECT_EQ(m.engine->Find("Menu"), nullptr);
    EXPECT_NE(m.engine->Find("Arena"), nullptr);
}

TEST_F(ScenesFixture, ABuilderFillsInSettingsBeforeOnCreateRuns) {
    struct Configured : Component {
        int setting = 0;
        // Starts at -1 to tell an OnCreate that did not run from one that ran too early and saw 0.
        int seenAtCreate = -1;
        void OnCreate() override { seenAtCreate = setting; }
    };
    m.engine->GetScenes().Register("Configured", 3, [](Engine& engine) {
        // The setting is assigned after AddComponent has returned, so OnCreate has to wait until
        // the builder is done.
        engine.CreateObject("thing").AddComponent<Configured>().setting = 7;
    });
    m.engine->GetScenes().LoadScene("Configured");
    EXPECT_EQ(m.engine->FindFirst<Configured>()->seenAtCreate, 7);
}

TEST_F(ScenesFixture, UnknownScenesAreRefusedWithALogLine) {
    SceneManager& scenes = m.engine->GetScenes();
    EXPECT_FALSE(scenes.LoadScene("Nowhere"));
    EXPECT_FALSE(scenes.LoadScene(7));
    EXPECT_TRUE(m.log->Contains("Scene 'Nowhere' is not in the scene list"));
    EXPECT_TRUE(m.log->Contains("No scene at build index 7"));
    // A refused load must not announce a scene, either by name or by index.
    EXPECT_TRUE(loaded.empty());
}

}  // namespace
}  // namespace arena
