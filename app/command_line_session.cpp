#include "app/command_line_session.h"

#include "app/game_scenes.h"
#include "platform/core/engine.h"
#include "platform/discovery/lan_discovery.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "scene_flow/scene_transition_handler.h"

namespace arena {

bool CommandLineSession::Start(Engine& engine, const CommandLine& options) {
    if (!options.server && !options.host && !options.connectAddress) return true;
    NetworkRuntime* runtime = NetworkRuntime::Current(engine);
    UdpTransport* transport = runtime != nullptr ? runtime->GetTransport() : nullptr;
    if (transport == nullptr) {
        engine.GetLog().Error("No network root object to start the session on");
        return false;
    }
    if (SceneObject* root = engine.Find(GameScenes::kNetworkManager); root != nullptr && options.serverName) {
        if (auto* discovery = root->GetComponent<LanDiscovery>()) discovery->serverName = *options.serverName;
    }
    if (options.connectAddress) {
        transport->SetConnectionData(*options.connectAddress, options.connectPort);
        return runtime->StartClient();
    }
    // Listen on every interface, so devices on the local network can join.
    transport->SetConnectionData("127.0.0.1", options.port, "0.0.0.0");
    if (!(options.server ? runtime->StartServer() : runtime->StartHost())) return false;
    if (SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(engine)) {
        handler->RegisterCallbacks();
        handler->SwitchScene(GameScenes::kInGame);
    }
    return true;
}

void CommandLineSession::ReturnToMenuWhenTheServerIsLost(Engine& engine) {
    NetworkRuntime* runtime = NetworkRuntime::Current(engine);
    if (runtime == nullptr) return;
    runtime->onConnectionLost.Subscribe([&engine] {
        if (SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(engine)) {
            handler->ExitAndLoadStartMenu();
        } else {
            engine.GetScenes().LoadScene(GameScenes::kStartMenu);
        }
    });
}

}  // namespace arena
