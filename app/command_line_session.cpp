/*
 * Starts the session asked for on the command line by driving the start menu's own controls, and
 * brings the player back to the menu when the connection is lost. Start therefore needs the
 * network root object and the menu to exist already, and its result comes from asking the runtime
 * which role it has taken on. The handler for a lost connection is subscribed separately and stays
 * with the runtime.
 */
#include "app/command_line_session.h"

#include "app/game_scenes.h"
#include "app/start_menu_scene.h"
#include "frontend/bootstrap_manager.h"
#include "frontend/menu_control.h"
#include "platform/core/engine.h"
#include "platform/discovery/lan_discovery.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "scene_flow/scene_transition_handler.h"

namespace arena {

bool CommandLineSession::Start(Engine& engine, const CommandLine& options) {
    // Nothing was asked for, which counts as success: the player picks from the menu.
    if (!options.server && !options.host && !options.connectAddress) return true;
    NetworkRuntime* runtime = NetworkRuntime::Current(engine);
    UdpTransport* transport = runtime != nullptr ? runtime->GetTransport() : nullptr;
    if (transport == nullptr) {
        engine.GetLog().Error("No network root object to start the session on");
        return false;
    }
    // Done before a session of either kind starts, so discovery carries the chosen name from the
    // beginning.
    if (SceneObject* root = engine.Find(GameScenes::kNetworkManager); root != nullptr && options.serverName) {
        if (auto* discovery = root->GetComponent<LanDiscovery>()) discovery->serverName = *options.serverName;
    }
    // The same operations the start menu's buttons run.
    MenuControl* menu = engine.FindFirst<MenuControl>();
    BootstrapManager* panel = engine.FindFirst<BootstrapManager>();
    if (menu == nullptr || panel == nullptr) {
        engine.GetLog().Error("No start menu to start the session from");
        return false;
    }
    if (options.connectAddress) {
        menu->ChooseServer(*options.connectAddress, {options.connectPort, ""});
        menu->EnterRoom();
        return runtime->IsClient();
    }
    // The transport counts remote clients; a host's own player is one of the players too.
    transport->maxConnections = static_cast<std::size_t>(options.host ? options.maxPlayers - 1 : options.maxPlayers);
    if (options.host) {
        menu->hostPort = options.port;
        menu->StartLocalGame();
        return runtime->IsHost();
    }
    // Listen on every interface, so devices on the local network can join.
    panel->port = options.port;
    // The port and the address have to be in place before ServerButton is pressed on the panel.
    panel->listenAddress = "0.0.0.0";
    panel->ServerButton();
    if (!runtime->IsServer()) {
        engine.GetLog().Error("The dedicated server did not start");
        return false;
    }
    StartMenuScene::EnterMatchIfServing(engine);
    // Reports the port the transport is really bound to instead of repeating the option.
    std::string line = "Dedicated server on " + panel->listenAddress + ": game UDP port " +
                       std::to_string(transport->BoundPort());
    if (SceneObject* root = engine.Find(GameScenes::kNetworkManager)) {
        if (auto* discovery = root->GetComponent<LanDiscovery>()) {
            line += ", LAN discovery UDP port " + std::to_string(discovery->DiscoveryPort());
        }
    }
    engine.GetLog().Info(line);
    return true;
}

void CommandLineSession::ReturnToMenuWhenTheServerIsLost(Engine& engine) {
    NetworkRuntime* runtime = NetworkRuntime::Current(engine);
    if (runtime == nullptr) return;
    // Each call adds another handler, so call this once for a runtime. The engine is captured by
    // reference and must outlive the subscription.
    runtime->onConnectionLost.Subscribe([&engine, runtime] {
        // Noted before the early return, so the reason is also kept for a join that failed while
        // the menu was showing.
        StartMenuScene::NoteConnectionLost(engine, runtime->LastSessionEnd());
        // A join that failed from the menu leaves the player where they were.
        if (engine.GetScenes().ActiveSceneName() == GameScenes::kStartMenu) return;
        // Leaving goes through the transition handler where there is one; loading the scene
        // directly is the fallback.
        if (SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(engine)) {
            handler->ExitAndLoadStartMenu();
        } else {
            engine.GetScenes().LoadScene(GameScenes::kStartMenu);
        }
    });
}

}  // namespace arena
