#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/game_scenes.h"
#include "app/start_menu_scene.h"
#include "bots/player_bot.h"
#include "frontend/bootstrap_manager.h"
#include "frontend/menu_control.h"
#include "match/game_manager.h"
#include "platform/audio/audio_system.h"
#include "platform/core/data_folder.h"
#include "platform/core/engine.h"
#include "platform/core/manual_clock.h"
#include "platform/discovery/lan_discovery.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "platform/physics/physics_world.h"
#include "platform/ui/presentation_system.h"
#include "scene_flow/map_list_reader.h"
#include "scene_flow/scene_transition_handler.h"

namespace arena::bench {

// One headless game as the executable composes it (physics, silent sound, no window, the game's
// scenes, optionally the bot), on a manual clock or on real time, started through the start
// menu's own operations. Several live in one process, stepped in turn over loopback.
struct GameProcess {
    explicit GameProcess(bool manualClock, bool bot) {
        static int counter = 0;
        prefs = std::filesystem::temp_directory_path() /
                ("arena-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        EngineConfig config;
        if (manualClock) {
            auto manual = std::make_unique<ManualClock>();
            clock = manual.get();
            config.clock = std::move(manual);
        }
        config.seed = 1234u + static_cast<std::uint32_t>(counter);
        config.dataRoot = DataFolder::Locate("");
        config.prefsDirectory = prefs;
        config.presentation = false;  // headless, as the executable runs servers and bots
        engine = std::make_unique<Engine>(std::move(config));
        engine->AddSystem(std::make_unique<PhysicsWorld>(*engine));
        engine->AddSystem(std::make_unique<AudioSystem>(*engine, AudioSystem::Output::Silent));
        PresentationOptions presentation;
        presentation.headless = true;
        engine->AddSystem(PresentationSystem::Create(*engine, presentation));
        // Discovery stays on loopback and off the game's well-known port.
        engine->PerEngine<LanDiscoveryOverrides>() = {std::uint16_t(0), std::string("127.255.255.255")};
        GameScenes::Register(*engine);
        engine->GetScenes().LoadScene(0);
        if (bot) {
            SceneObject& player = engine->CreateObject("Player Bot");
            engine->MarkPersistent(player);
            player.AddComponent<PlayerBot>();
        }
        engine->Tick();
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;
    ~GameProcess() {
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(prefs, ignored);
    }

    // A dedicated server on a free loopback port that enters the match at the given level.
    bool Serve(int level) {
        SceneTransitionHandler::sceneTransitionHandler(*engine)->SetLevel(level);
        BootstrapManager* panel = engine->FindFirst<BootstrapManager>();
        panel->port = 0;
        panel->listenAddress = "127.0.0.1";
        panel->ServerButton();
        StartMenuScene::EnterMatchIfServing(*engine);
        return Runtime().IsServer();
    }
    bool Join(std::uint16_t port) {
        MenuControl* menu = engine->FindFirst<MenuControl>();
        menu->ChooseServer("127.0.0.1", {port, ""});
        menu->EnterRoom();
        return Runtime().IsClient();
    }

    void Step(double seconds) {
        if (clock != nullptr) clock->AdvanceSeconds(seconds);
        engine->Tick();
    }
    NetworkRuntime& Runtime() const { return *NetworkRuntime::Current(*engine); }
    UdpTransport& Transport() const { return *Runtime().GetTransport(); }
    std::uint16_t Port() const { return Transport().BoundPort(); }
    bool InMatch() const { return GameManager::Singleton(*engine) != nullptr && engine->GetScenes().ActiveSceneName() == GameScenes::kInGame; }
    // On a server: a cleared or lost level is played again, as the restart button does.
    void KeepPlaying() {
        GameManager* match = GameManager::Singleton(*engine);
        if (match == nullptr || match->Object().Id() == restarted) return;
        if (!match->IsGameOver() && match->GetEnemyDeathNum() < GameManager::kKillsPerLevel) return;
        restarted = match->Object().Id();
        ++restarts;
        match->Restart();
    }

    std::filesystem::path prefs;
    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;
    // A controller's address may be taken again by the next one; its id is not.
    ObjectId restarted = kNoObject;
    int restarts = 0;
};

// The level of the catalogue with the most cover cells (boxes, trees, barriers; not the crystal).
inline int DensestLevel(int* coverCells = nullptr) {
    std::ifstream file(DataFolder::Locate("") / "TextData" / "Map.txt");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const MapListReader::Result parsed = MapListReader::Parse(text);
    int best = 1;
    int bestCover = -1;
    if (!parsed.mapList) return best;
    for (const MapInfo& map : parsed.mapList->mapInfo) {
        int cover = 0;
        for (const std::string& row : map.mapArray) {
            std::size_t start = 0;
            while (start <= row.size()) {
                const std::size_t end = std::min(row.find(',', start), row.size());
                const std::string cell = row.substr(start, end - start);
                if (!cell.empty() && cell != "0" && cell != "11") ++cover;
                start = end + 1;
            }
        }
        if (cover > bestCover) {
            bestCover = cover;
            best = map.id;
        }
    }
    if (coverCells != nullptr) *coverCells = bestCover;
    return best;
}

}  // namespace arena::bench
