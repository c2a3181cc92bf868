#include "app/game_scenes.h"

#include "app/in_game_scene.h"

#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "player/player_template.h"
#include "scene_flow/scene_transition_handler.h"

namespace arena {

void GameScenes::Register(Engine& engine) {
    SceneManager& scenes = engine.GetScenes();
    scenes.Register(kLaunch, 0, &GameScenes::BuildLaunch);
    scenes.Register(kStartMenu, 1, &GameScenes::BuildStartMenu);
    scenes.Register(kInGame, 2, &GameScenes::BuildInGame);
}

void GameScenes::BuildLaunch(Engine& engine) {
    SceneObject& handler = engine.CreateObject("SceneTransitionHandler");
    handler.AddComponent<SceneTransitionHandler>();

    SceneObject& network = engine.CreateObject(kNetworkManager);
    engine.MarkPersistent(network);
    network.AddComponent<UdpTransport>();
    NetworkRuntime& runtime = network.AddComponent<NetworkRuntime>();
    runtime.defaultPlayerTemplate = engine.GetTemplates().Register(MakePlayerTemplate(nullptr, nullptr)).Id();
}

void GameScenes::BuildStartMenu(Engine& /*engine*/) {}

void GameScenes::BuildInGame(Engine& engine) { InGameScene::Build(engine); }

}  // namespace arena
