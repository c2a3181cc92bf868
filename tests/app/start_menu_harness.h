/*
 * Builds a small three-scene game for the start-menu tests and gives them short ways to reach its
 * objects by name. Constructing MenuScene registers a launch scene, the start menu and a stub game
 * scene, loads the launch scene and runs the engine briefly, so a test begins with the menu open.
 * The launch builder stores pointers to the network components, and the constructor then looks up
 * the two front-end components. Tests press buttons through ButtonOn and read the result from
 * Shown or MenuPanels.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game_scenes.h"
#include "app/in_game_menu.h"
#include "app/start_menu_scene.h"
#include "frontend/bootstrap_manager.h"
#include "frontend/menu_control.h"
#include "frontend/server_discovery.h"
#include "platform/discovery/lan_discovery.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "platform/ui/button.h"
#include "scene_flow/scene_transition_handler.h"
#include "tests/platform/core/manual_engine.h"
#include "tests/platform/discovery/udp_peer.h"

namespace arena::testing {

// Looks at direct children only, so equal names on different panels, such as "Back", stay apart.
// Returns null when none matches.
inline SceneObject* Child(const SceneObject& parent, const std::string& name) {
    for (Transform* child : parent.transform.Children()) {
        if (child->Object().name == name) return &child->Object();
    }
    return nullptr;
}

// Any object of this name, shown or not.
inline SceneObject* Named(Engine& engine, const std::string& name) {
    for (SceneObject* object : engine.Objects()) {
        if (object->name == name) return object;
    }
    return nullptr;
}

// The start menu between a launch scene like the game's (handler and network root object)
// and a game scene with one marker object and the in-game menu; discovery stays on the loopback network.
struct MenuScene {
    // Systems that must be there before the scenes load (a window) are added by setUp.
    template <class SetUp>
    explicit MenuScene(SetUp&& setUp) {
        setUp(engine());
        engine().PerEngine<LanDiscoveryOverrides>() = {UdpPeer::FreePort(), std::string("127.255.255.255")};
        SceneManager& scenes = engine().GetScenes();
        scenes.Register("Launch", 0, [this](Engine& built) {
            built.CreateObject("SceneTransitionHandler").AddComponent<SceneTransitionHandler>();
            SceneObject& root = built.CreateObject(GameScenes::kNetworkManager);
            built.MarkPersistent(root);
            transport = &root.AddComponent<UdpTransport>();
            runtime = &root.AddComponent<NetworkRuntime>();
            lan = &root.AddComponent<LanDiscovery>();
            lan->startWithServer = false;
            root.AddComponent<ServerDiscovery>();
        });
        scenes.Register("StartMenu", 1, &StartMenuScene::Build);
        scenes.Register("InGame", 2, [](Engine& built) {
            built.CreateObject("ArenaFloor");
            InGameMenu::Build(built);
        });
        scenes.LoadScene(0);
        // The launch scene gives way to the start menu during this run; the two lookups below need
        // the menu's objects to exist.
        m.Run(0.06);
        menu = engine().FindFirst<MenuControl>();
        bootstrap = engine().FindFirst<BootstrapManager>();
    }
    MenuScene() : MenuScene([](Engine&) {}) {}

    Engine& engine() { return *m.engine; }
    SceneObject& Panel(const char* name) { return *Named(engine(), name); }
    bool Shown(const char* name) { return Panel(name).ActiveSelf(); }
    Button& ButtonOn(const char* panel, const std::string& name) {
        SceneObject* object = Child(Panel(panel), name);
        EXPECT_NE(object, nullptr) << name << " on " << panel;
        return *object->GetComponent<Button>();
    }
    // Order: main, multiplayer, room list, direct connect. {true, false, false, false} means only
    // the main panel is shown.
    std::vector<bool> MenuPanels() {
        return {Shown(StartMenuScene::kMainPanel), Shown(StartMenuScene::kMultiPanel),
                Shown(StartMenuScene::kRoomListPanel), Shown(StartMenuScene::kDirectConnectPanel)};
    }

    ManualEngine m{ARENA_DATA_DIR};
    // These pointers borrow components that live in the engine; the first three are filled by the
    // launch builder while scene 0 loads.
    UdpTransport* transport = nullptr;
    NetworkRuntime* runtime = nullptr;
    LanDiscovery* lan = nullptr;
    MenuControl* menu = nullptr;
    BootstrapManager* bootstrap = nullptr;
};

}  // namespace arena::testing
