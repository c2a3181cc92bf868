/*
 * Sets up a match peer for tests: engine, silent sound, physics, network runtime and an "InGame"
 * scene built in code. The constructor writes the map file and registers the templates and the
 * scene; a later scene load runs BuildInGame, which wires a new GameManager to widgets with fixed
 * names. The query methods find those widgets by the same names, so renaming one means changing
 * the tests too. Catalogue makes the map text, and EnterGameScene brings a host and a client into
 * the match.
 */
#pragma once

#include <unistd.h>

#include <fstream>
#include <functional>

#include "app/player_template.h"
#include "enemies/server_enemy_spawn_points.h"
#include "match/game_manager.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/sound_source.h"
#include "platform/discovery/lan_discovery.h"
#include "platform/physics/physics_world.h"
#include "platform/ui/button.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/label.h"
#include "player/player_move.h"
#include "scene_flow/scene_transition_handler.h"
#include "tests/platform/net/net_test_harness.h"

namespace arena::match_testing {

// A level piece: a networked marker object, told apart by its template's name.
inline Template Piece(const char* name) {
    return Template(name, [](SceneObject& object) { object.AddComponent<ReplicatedObject>(); });
}

// One peer of a match: the net test peer plus the scene transition handler, discovery, a
// catalogue in its own data folder and an "InGame" scene whose controller uses the piece
// templates and plain HUD widgets.
struct MatchPeer : net_testing::NetPeer {
    std::filesystem::path dataRoot;
    // The scene's controller keeps pointers to these members, so they have to outlive the engine's
    // scenes. The destructor sees to that.
    Template box1 = Piece("Box1"), box2 = Piece("Box2"), barrier = Piece("Barrier"), tree2 = Piece("Tree2"),
             crystal1 = Piece("Crystal1"), crystal2 = Piece("Crystal2"), apple = Piece("Apple"), enemy = Piece("Enemy");
    // The game scene gets an enemy spawner that sends "Enemy" markers.
    bool withSpawner = false;

    explicit MatchPeer(const std::string& catalogue) {
        // The process id and a running number keep the folders apart, for example
        // arena-match-4711-2 for the second peer of process 4711. Peers of one test, or test
        // programs running side by side, then don't overwrite each other's map.
        static int counter = 0;
        dataRoot = std::filesystem::temp_directory_path() /
                   ("arena-match-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(dataRoot / "TextData");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the root is set and a scene reads it.
        std::ofstream(dataRoot / "TextData" / "Map.txt") << catalogue;
        engine->GetData().SetRoot(dataRoot);
        engine->AddSystem(std::make_unique<AudioSystem>(*engine, AudioSystem::Output::Silent));
        engine->AddSystem(std::make_unique<PhysicsWorld>(*engine));
        runtime->defaultPlayerTemplate = Templates().Register(MakePlayerTemplate(nullptr, nullptr)).Id();
        // A client builds what the server spawns from its own registry, so host and client
        // register the same set.
        for (const Template* piece : {&box1, &box2, &barrier, &tree2, &crystal1, &crystal2, &apple, &enemy}) {
            Templates().Register(*piece);
        }
        SceneObject& root = *engine->Find("NetworkManager");
        LanDiscovery& discovery = root.AddComponent<LanDiscovery>();
        discovery.discoveryPort = 0;
        SceneObject& handler = engine->CreateObject("SceneTransitionHandler");
        handler.AddComponent<SceneTransitionHandler>().DefaultMainMenu = "Lobby";
        // The builder captures this, so a peer must stay at its address as long as its engine
        // lives.
        engine->GetScenes().Register("InGame", 2, [this](Engine& built) { BuildInGame(built); });
        Step();
    }
    ~MatchPeer() {
        // The engine belongs to the base class and would otherwise be destroyed after this class's
        // templates, which its scene still points to. Resetting it first also ends its use of the
        // data folder before that is removed. The error code keeps a failed removal from throwing
        // out of the destructor.
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dataRoot, ignored);
    }

    // Runs again at each load of "InGame", so a next level or a restart gets new widgets and a new
    // controller, with labels and visibility back at their starting state.
    void BuildInGame(Engine& built) {
        SceneObject& object = built.CreateObject("GameManager");
        object.AddComponent<ReplicatedObject>();
        GameManager& match = object.AddComponent<GameManager>();
        match.box1Prefab = &box1;
        match.box2Prefab = &box2;
        match.barrierPrefab = &barrier;
        match.tree2Prefab = &tree2;
        match.crystal1Prefab = &crystal1;
        match.crystal2Prefab = &crystal2;
        match.prizePrefab = {&apple};
        SoundSource& music = built.CreateObject("Music").AddComponent<SoundSource>();
        music.volume = 0.6f;
        match.gameAudio = MakeRef(&music);
        // 22050 * 30 samples at 22050 a second make 30 s of sound, longer than the 12 s over which
        // the music test follows the fade.
        match._start = match._end = match._pass = std::make_shared<SoundClip>("music", 22050, std::vector<std::int16_t>(22050 * 30, 1000));
        // The order counts: the controller hands the points out from the back, C first.
        for (const char* name : {"A", "B", "C"}) match.m_SpawnPoints.push_back(MakeRef(&built.CreateObject(name)));
        auto label = [&](const char* name) { return MakeRef(&built.CreateObject(name).AddComponent<Label>()); };
        match._levelText = label("Level");
        match._enemyNumText = label("Enemies");
        match._scoreText = label("Score");
        match._allScoreText = label("Board");
        match._gameOverText = label("GameOverText");
        match._successScoreText = label("SuccessBoard");
        match._successScoreValues = label("SuccessScores");
        match._allScoreValues = label("BoardScores");
        match._allScoreHeading = label("BoardHeading");
        // For labels that must start hidden, so that Shown is false until the match turns them on.
        auto hiddenLabel = [&](const char* name) {
            Ref<Label> made = label(name);
            made->Object().SetActive(false);
            return made;
        };
        match._nextLevelCountdown = hiddenLabel("NextCountdown");
        match._restartCountdown = hiddenLabel("RestartCountdown");
        match._startOverCountdown = hiddenLabel("StartOverCountdown");
        auto panel = [&](const char* name) {
            ImagePanel& image = built.CreateObject(name).AddComponent<ImagePanel>();
            image.Object().SetActive(false);
            return MakeRef(&image);
        };
        match._allScoreBg = panel("BoardBg");
        match._gameOverBg = panel("GameOverBg");
        match._successImage = panel("Success");
        Button& next = built.CreateObject("Next").AddComponent<Button>();
        next.Object().SetActive(false);
        match._nextLevelButton = MakeRef(&next);
        Button& again = built.CreateObject("StartOver").AddComponent<Button>();
        again.Object().SetActive(false);
        match._startOverButton = MakeRef(&again);
        if (withSpawner) {
            SceneObject& holder = built.CreateObject("EnemySpawn");
            holder.AddComponent<ReplicatedObject>();
            ServerEnemySpawnPoints& spawner = holder.AddComponent<ServerEnemySpawnPoints>();
            spawner.m_SpawnPoints = {MakeRef(&built.CreateObject("Enemy Entry"))};
            spawner.m_EnemyPrefab = {&enemy};
            match._enemySpawn = MakeRef(&holder);
        }
        SceneObject& restart = built.CreateObject("Restart");
        restart.SetActive(false);
        match._restartButton = MakeRef(&restart);
        // The three controls share one name and are hidden, so tests compare them by reference and
        // can't look them up by name.
        for (Ref<SceneObject>* control : {&match.joystick, &match.joyButton, &match.pickButton}) {
            SceneObject& hidden = built.CreateObject("Control");
            hidden.SetActive(false);
            *control = MakeRef(&hidden);
        }
    }

    // Null while no match scene is loaded, and another object after a level is loaded again, so
    // the result must not be used across a scene change.
    GameManager* Match() const { return GameManager::Singleton(*engine); }
    // This peer's copy of the character of the given client.
    PlayerMove* Character(ClientId clientId) const {
        ReplicatedObject* object = runtime->GetPlayerObject(clientId);
        // Null when that client has no player object on this peer, as before it has joined.
        return object != nullptr ? object->Object().GetComponent<PlayerMove>() : nullptr;
    }
    SceneTransitionHandler& Handler() const { return *SceneTransitionHandler::sceneTransitionHandler(*engine); }
    // The label has to be on an active object, because the result of Find is used without a null
    // test. ShownText is for a label that may be hidden.
    std::string LabelText(const char* name) const { return engine->Find(name)->GetComponent<Label>()->text; }
    // The text of a label that is shown, or nothing.
    std::string ShownText(const char* name) const {
        const SceneObject* object = engine->Find(name);
        return object != nullptr ? object->GetComponent<Label>()->text : std::string();
    }
    // Relies on Find passing over inactive objects, which is why the widgets above are hidden with
    // SetActive(false).
    bool Shown(const char* name) const { return engine->Find(name) != nullptr; }
    // Spawned level pieces on this peer, by template name.
    std::map<std::string, int> PieceCounts() const {
        std::map<std::string, int> counts;
        // The network root may have been destroyed by the test; then nothing is spawned.
        const NetworkRuntime* live = NetworkRuntime::Current(*engine);
        if (live == nullptr) return counts;
        for (const auto& [id, object] : live->SpawnedObjects()) {
            // The suffix marks objects made from templates and leaves out those placed by the
            // scene, such as the controller. Characters are excluded as well, while spawned
            // enemies and prizes are counted. The map's size is thus the number of different
            // names.
            if (object->Object().name.ends_with("(Clone)") && !object->IsPlayerObject()) ++counts[object->Object().name];
        }
        return counts;
    }
};

// This peer's copies of the enemies the server's spawner sent.
inline int EnemiesOn(const MatchPeer& peer) {
    const std::map<std::string, int> counts = peer.PieceCounts();
    const auto found = counts.find("Enemy(Clone)");
    // A name without spawned objects has no entry in the map, so a missing one means 0.
    return found != counts.end() ? found->second : 0;
}

inline std::string Catalogue(const std::vector<std::vector<std::string>>& levels) {
    // Ids count from 1, so {{"3"}} gives {"mapInfo": [{"id": 1, "type": 1, "name": "L",
    // "mapArray": ["3"]}]}. Rows are inserted without escaping and must hold no quotes or
    // backslashes.
    std::string text = "{\"mapInfo\": [";
    for (std::size_t i = 0; i < levels.size(); ++i) {
        text += std::string(i ? "," : "") + "{\"id\": " + std::to_string(i + 1) + ", \"type\": 1, \"name\": \"L\", \"mapArray\": [";
        for (std::size_t r = 0; r < levels[i].size(); ++r) text += std::string(r ? "," : "") + "\"" + levels[i][r] + "\"";
        text += "]}";
    }
    return text + "]}";
}

// Joins the client to the host and takes both into the game scene, until the client has its match
// controller and `ready` holds; false when that never comes.
inline bool EnterGameScene(MatchPeer& host, MatchPeer& client, const std::function<bool()>& ready = [] { return true; }) {
    net_testing::StartHostWith(host, {&client});
    // The client is connected before the switch, so it goes through the scene change as a member
    // of the session and not as a late joiner.
    if (!net_testing::StepUntil({&host, &client}, [&] { return client.runtime->IsConnectedClient(); })) return false;
    host.Handler().RegisterCallbacks();
    host.Handler().SwitchScene("InGame");
    // The condition is asked last, once the client has a spawned controller, so it may use
    // client.Match() without a null test.
    if (!net_testing::StepUntil({&host, &client},
                                [&] { return client.Match() != nullptr && client.Match()->IsSpawned() && ready(); })) {
        return false;
    }
    net_testing::StepAll({&host, &client}, 5);
    return true;
}

}  // namespace arena::match_testing
