/*
 * Starts an engine with three small scenes, a temporary data folder and a recording network
 * session, for tests of SceneTransitionHandler. A test calls Launch, which writes the catalogue,
 * attaches the session and loads scene 0, where the handler is created; only then is Handler()
 * usable. TearDown drops the engine and deletes the folder.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "scene_flow/scene_transition_handler.h"
#include "tests/platform/core/manual_engine.h"

namespace arena::testing {

// A network session that records what scene flow asks of it.
struct FakeSession : NetworkSession {
    bool listening = false;
    std::size_t clients = 0;
    std::vector<std::string> networkLoads;
    std::vector<int> loadsHere;
    Engine* engine = nullptr;
    Event<std::uint64_t, const std::string&, LoadSceneMode> loadComplete;

    bool IsListening() const override { return listening; }
    std::size_t ConnectedClientCount() const override { return clients; }
    // Only records the request; no scene changes, unlike LoadSceneHere, which also performs the
    // load.
    void LoadSceneForAll(const std::string& sceneName) override { networkLoads.push_back(sceneName); }
    void LoadSceneHere(int buildIndex) override {
        loadsHere.push_back(buildIndex);
        // Needs the engine pointer, which Launch fills in.
        engine->GetScenes().LoadScene(buildIndex);
    }
    Event<std::uint64_t, const std::string&, LoadSceneMode>& LoadComplete() override { return loadComplete; }
};

// An engine with the game's three scenes and a data folder holding the given catalogue text.
struct HandlerFixture : ::testing::Test {
    std::filesystem::path dataRoot;
    std::unique_ptr<ManualEngine> m;
    FakeSession session;

    static std::string Catalogue(int levels) {
        std::string text = "{\"mapInfo\": [\n";
        for (int i = 0; i < levels; ++i) {
            // Ids fall while names rise: level 1 has id 100 and level 35 has id 66. A lookup by id
            // therefore cannot pass for one by position.
            text += std::string(i ? ",\n" : "") + "{\"id\": " + std::to_string(100 - i) +
                    ", \"type\": 1, \"name\": \"L" + std::to_string(i + 1) + "\", \"mapArray\": [\"" +
                    std::to_string(i + 1) + "\"]}";
        }
        return text + "\n]}\n";
    }

    void Launch(const std::optional<std::string>& catalogue = Catalogue(35)) {
        // Process id and test name keep test processes running side by side out of each other's
        // folders.
        dataRoot = std::filesystem::temp_directory_path() /
                   ("arena-data-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dataRoot);
        std::filesystem::create_directories(dataRoot / "TextData");
        // With no catalogue given the file is left out altogether, which differs from an empty
        // file.
        if (catalogue) std::ofstream(dataRoot / "TextData" / "Map.txt", std::ios::binary) << *catalogue;
        m = std::make_unique<ManualEngine>(dataRoot);
        m->engine->SetNetworkSession(&session);
        session.engine = m->engine.get();
        SceneManager& scenes = m->engine->GetScenes();
        scenes.Register("Launch", 0, [](Engine& engine) {
            engine.CreateObject("SceneTransitionHandler").AddComponent<SceneTransitionHandler>();
        });
        scenes.Register("StartMenu", 1, [](Engine& engine) { engine.CreateObject("MenuRoot"); });
        scenes.Register("InGame", 2, [](Engine& engine) { engine.CreateObject("ArenaRoot"); });
        scenes.LoadScene(0);
        m->Step();
    }

    void TearDown() override {
        // The engine goes before the folder it was given. Running this twice does no harm: the
        // pointer is already null and removing a missing folder is not an error, so a test may
        // call it between launches.
        m.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dataRoot, ignored);
    }

    SceneTransitionHandler& Handler() { return *SceneTransitionHandler::sceneTransitionHandler(*m->engine); }
};

}  // namespace arena::testing
