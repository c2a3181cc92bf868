/*
 * Gives the engine's scene manager one builder function for each scene. The start menu's and the
 * match's builders only forward to their own classes, while the launch builder sets up the scene
 * transition handler and the persistent network object. It also registers the game's templates and
 * tells the network runtime which one to use for players.
 */
#include "app/game_scenes.h"

#include "app/combat_templates.h"
#include "app/enemy_templates.h"
#include "app/in_game_scene.h"
#include "app/start_menu_scene.h"

#include "app/player_template.h"
#include "app/world_templates.h"
#include "frontend/server_discovery.h"
#include "platform/core/engine.h"
#include "platform/discovery/lan_discovery.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "scene_flow/random_position_player_spawner.h"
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
    // Twenty ticks a second keep a remote view within a tick of its owner and cost each client a
    // fifth fewer datagrams and states than the engine's default.
    runtime.networkTickRate = 20.0f;
    runtime.defaultPlayerTemplate = RegisterTemplates(engine).Id();
    network.AddComponent<LanDiscovery>();
    // Takes the LanDiscovery above and hears its answers.
    network.AddComponent<ServerDiscovery>();
    network.AddComponent<RandomPositionPlayerSpawner>();
}

// The combat templates must go in before the last step, because the player's template is made from
// the bullet and missile found in the registry. InGameScene::Build calls the same three
// registration functions again on the same engine, so each of them has to tolerate being repeated.
const Template& GameScenes::RegisterTemplates(Engine& engine) {
    TemplateRegistry& templates = engine.GetTemplates();
    RegisterCombatTemplates(templates);
    RegisterEnemyTemplates(templates);
    WorldTemplates::Register(engine);
    return templates.Register(
        MakePlayerTemplate(templates.Find(combat_templates::kBullet), templates.Find(combat_templates::kMissile)));
}

void GameScenes::BuildStartMenu(Engine& engine) { StartMenuScene::Build(engine); }

void GameScenes::BuildInGame(Engine& engine) { InGameScene::Build(engine); }

}  // namespace arena
