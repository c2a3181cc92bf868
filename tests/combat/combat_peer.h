#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "combat/combat_templates.h"
#include "combat/explosive.h"
#include "combat/player_bullet.h"
#include "enemies/enemy.h"
#include "enemies/enemy_templates.h"
#include "enemies/server_enemy_spawn_points.h"
#include "match/game_manager.h"
#include "platform/audio/sound_source.h"
#include "platform/core/capture_log_sink.h"
#include "platform/core/engine.h"
#include "platform/core/manual_clock.h"
#include "platform/core/euler.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_collider.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"
#include "platform/net/udp_transport.h"
#include "platform/render/camera.h"
#include "player/player_move.h"
#include "player/player_template.h"
#include "pools/game_object_pool.h"
#include "pools/network_object_pool.h"
#include "world/crystal.h"
#include "world/eat_able.h"

namespace arena::combat_testing {

inline constexpr const char* kMatchScene = "Match";
inline constexpr const char* kChip = "Test Chip";
inline constexpr const char* kCrystal1 = "Test Crystal 1";
inline constexpr const char* kCrystal2 = "Test Crystal 2";
inline const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

inline std::string PrizeName(Prize prize) { return "Test Prize " + std::to_string(static_cast<int>(prize)); }

// One peer of a match: physics, the real character, projectile, effect and enemy templates,
// test chips, crystals and prizes, and a "Match" scene with floor, camera, match controller,
// both pools, the effects object and (when asked) an enemy spawner over three points.
struct CombatOptions {
    bool spawner = false;
};

inline std::filesystem::path FreshPrefsDirectory() {
    static int counter = 0;
    const auto path = std::filesystem::temp_directory_path() /
                      ("arena-combat-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(path);
    return path;
}

struct CombatPeer {
    using Options = CombatOptions;

    explicit CombatPeer(Options options = {}) {
        prefs = FreshPrefsDirectory();
        EngineConfig config;
        auto manual = std::make_unique<ManualClock>();
        clock = manual.get();
        config.clock = std::move(manual);
        config.prefsDirectory = prefs;
        engine = std::make_unique<Engine>(std::move(config));
        log = std::make_shared<CaptureLogSink>();
        engine->GetLog().AddSink(log);
        engine->AddSystem(std::make_unique<PhysicsWorld>(*engine));
        RegisterTemplates();
        engine->GetScenes().Register("Lobby", 0, [](Engine&) {});
        engine->GetScenes().Register(kMatchScene, 2, [this, options](Engine& built) { BuildMatch(built, options); });
        engine->GetScenes().LoadScene(kMatchScene);
        SceneObject& root = engine->CreateObject("NetworkManager");
        engine->MarkPersistent(root);
        transport = &root.AddComponent<UdpTransport>();
        runtime = &root.AddComponent<NetworkRuntime>();
        runtime->defaultPlayerTemplate = Template::IdOf(PlayerTemplateTuning::kName);
        transport->SetConnectionData("127.0.0.1", 0);
    }
    CombatPeer(const CombatPeer&) = delete;
    CombatPeer& operator=(const CombatPeer&) = delete;
    ~CombatPeer() {
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(prefs, ignored);
    }

    TemplateRegistry& Templates() { return engine->GetTemplates(); }

    void Step(double seconds = 0.02) {
        clock->AdvanceSeconds(seconds);
        engine->Tick();
    }

    std::size_t CountLines(const std::string& text) const {
        std::size_t count = 0;
        for (const auto& line : log->lines) {
            if (line.text == text) ++count;
        }
        return count;
    }

    void RegisterTemplates() {
        TemplateRegistry& templates = Templates();
        RegisterCombatTemplates(templates);
        RegisterEnemyTemplates(templates);
        templates.Register(
            MakePlayerTemplate(templates.Find(combat_templates::kBullet), templates.Find(combat_templates::kMissile)));
        const int chipLayer = engine->GetLayers().NameToLayer("Box1");
        templates.Register(Template(kChip, [chipLayer](SceneObject& object) {
            object.tag = "Box1";
            object.layer = chipLayer;
            object.AddComponent<ReplicatedObject>();
            object.AddComponent<BoxCollider>().size = glm::vec3(0.4f);
            object.AddComponent<RigidBody>().useGravity = false;
        }));
        for (const auto& [name, kind] : {std::pair{kCrystal1, 1}, std::pair{kCrystal2, 2}}) {
            templates.Register(Template(name, [kind = kind](SceneObject& object) {
                object.tag = "Crystal";
                object.AddComponent<ReplicatedObject>();
                object.AddComponent<BoxCollider>().size = glm::vec3(0.5f);
                object.AddComponent<Crystal>().type = kind;
            }));
        }
        for (const Prize prize : {Prize::Apple, Prize::Cake, Prize::Cola, Prize::Missile, Prize::Bullet}) {
            templates.Register(Template(PrizeName(prize), [prize](SceneObject& object) {
                object.tag = "Prize";
                object.AddComponent<ReplicatedObject>();
                object.AddComponent<SphereCollider>().isTrigger = true;
                object.AddComponent<EatAble>().prize = prize;
            }));
        }
    }

    void BuildMatch(Engine& built, const Options& options) {
        SceneObject& floor = built.CreateObject("Floor");
        BoxCollider& ground = floor.AddComponent<BoxCollider>();
        ground.size = glm::vec3(40.0f, 0.2f, 40.0f);
        ground.center = glm::vec3(0.0f, -0.1f, 0.0f);
        SceneObject& camera = built.CreateObject("Main Camera");
        camera.tag = Camera::kMainCameraTag;
        camera.AddComponent<Camera>();
        camera.transform.localPosition = glm::vec3(0.0f, 11.0f, -12.0f);
        camera.transform.SetEulerAngles(glm::vec3(45.0f, 0.0f, 0.0f));

        SceneObject& controller = built.CreateObject("GameManager");
        controller.AddComponent<ReplicatedObject>();
        controller.AddComponent<GameManager>();

        const TemplateRegistry& templates = built.GetTemplates();
        SceneObject& netPool = built.CreateObject("NetworkObjectPool");
        netPool.AddComponent<ReplicatedObject>();
        auto& shots = netPool.AddComponent<NetworkObjectPool>();
        for (const char* name : {combat_templates::kBullet, combat_templates::kMissile, combat_templates::kEnemyBullet}) {
            shots.PooledPrefabsList.push_back({templates.Find(name), 2});
        }
        SceneObject& localPool = built.CreateObject("GameObjectPool");
        auto& effectsPool = localPool.AddComponent<GameObjectPool>();
        for (const char* name : {combat_templates::kHitAudio, combat_templates::kMissileExplosion,
                                 combat_templates::kBulletImpact, combat_templates::kPrizeAppear}) {
            effectsPool.PooledPrefabsList.push_back({templates.Find(name), 1});
        }
        BuildEffectsObject(built.CreateObject("Explosive"));

        if (options.spawner) {
            std::vector<SceneObject*> points;
            for (const glm::vec3& at : {glm::vec3(-4.0f, 0.0f, 4.0f), glm::vec3(0.0f, 0.0f, 4.0f), glm::vec3(4.0f, 0.0f, 4.0f)}) {
                SceneObject& point = built.CreateObject("Enemy Spawn Point");
                point.transform.localPosition = at;
                points.push_back(&point);
            }
            SceneObject& spawner = built.CreateObject("EnemySpawn");
            BuildEnemySpawner(spawner, points);
            controller.GetComponent<GameManager>()->_enemySpawn = MakeRef(&spawner);
        }
    }

    GameManager& Match() const { return *GameManager::Singleton(*engine); }
    Explosive& Effects() const { return *Explosive::Instance(*engine); }

    // This peer's copy of the character of a client.
    PlayerMove* Character(ClientId client) const {
        for (SceneObject* object : engine->FindWithTag("Player")) {
            auto* replicated = object->GetComponent<ReplicatedObject>();
            if (replicated != nullptr && replicated->IsSpawned() && replicated->OwnerClientId() == client) {
                return object->GetComponent<PlayerMove>();
            }
        }
        return nullptr;
    }

    template <class T>
    T* CopyOf(NetworkObjectId id) const {
        ReplicatedObject* object = runtime->FindSpawned(id);
        return object != nullptr ? object->Object().GetComponent<T>() : nullptr;
    }

    // Server: made from a template and spawned, removed with the scene.
    ReplicatedObject& Spawn(const std::string& name, const glm::vec3& position, float yawDegrees = 0.0f) {
        SceneObject& made = engine->CreateInstance(*Templates().Find(name), position,
                                                   QuatFromEuler({0.0f, yawDegrees, 0.0f}));
        auto& replicated = *made.GetComponent<ReplicatedObject>();
        replicated.Spawn(true);
        return replicated;
    }

    // A local object with a tag and a box collider, seen only by this peer's physics.
    SceneObject& Obstacle(const std::string& tag, const glm::vec3& position, const glm::vec3& size = glm::vec3(1.0f)) {
        SceneObject& object = engine->CreateObject("Obstacle " + tag);
        object.tag = tag;
        object.transform.localPosition = position;
        object.AddComponent<BoxCollider>().size = size;
        return object;
    }

    // Active objects of this peer with the name.
    std::vector<SceneObject*> Active(const std::string& name) const {
        std::vector<SceneObject*> found;
        for (SceneObject* object : engine->Objects()) {
            if (object->name == name && object->ActiveInHierarchy()) found.push_back(object);
        }
        return found;
    }
    std::size_t CountActive(const std::string& name) const { return Active(name).size(); }
    static std::string Clone(const char* templateName) { return std::string(templateName) + "(Clone)"; }

    std::filesystem::path prefs;
    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<CaptureLogSink> log;
    UdpTransport* transport = nullptr;
    NetworkRuntime* runtime = nullptr;
};

// Steps every peer in turn, one frame each, with a short real pause so datagrams move on.
inline void StepAll(std::initializer_list<CombatPeer*> peers, int frames = 1, double seconds = 0.02) {
    for (int i = 0; i < frames; ++i) {
        for (CombatPeer* peer : peers) peer->Step(seconds);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Steps until the condition holds or the real-time budget runs out; returns the condition.
inline bool StepUntil(std::initializer_list<CombatPeer*> peers, const std::function<bool()>& condition,
                      double realSeconds = 5.0, double seconds = 0.02) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        for (CombatPeer* peer : peers) peer->Step(seconds);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Starts the server side and points each client at its port.
inline void StartHostWith(CombatPeer& host, std::initializer_list<CombatPeer*> clients, bool dedicated = false) {
    const bool started = dedicated ? host.runtime->StartServer() : host.runtime->StartHost();
    if (!started) return;
    const std::uint16_t port = host.transport->BoundPort();
    for (CombatPeer* client : clients) {
        client->transport->SetConnectionData("127.0.0.1", port);
        client->runtime->StartClient();
    }
}

// A host and a remote client in the match scene, connected, each character spawned everywhere
// and the client's moved away from the host's.
struct HostAndClient {
    explicit HostAndClient(CombatOptions options = {}) : host(options), client(options) {}

    bool Connect() {
        StartHostWith(host, {&client});
        const bool ready = Until([&] {
            return host.Character(0) != nullptr && host.Character(1) != nullptr && client.Character(0) != nullptr &&
                   client.Character(1) != nullptr && client.runtime->IsConnectedClient();
        });
        if (!ready) return false;
        // Owners place their own characters; the others follow.
        host.Character(0)->GetTransform().SetPosition(glm::vec3(-5.0f, 0.0f, -5.0f));
        client.Character(1)->GetTransform().SetPosition(glm::vec3(5.0f, 0.0f, -5.0f));
        return Until([&] {
            return glm::length(host.Character(1)->GetTransform().Position() - glm::vec3(5.0f, 0.0f, -5.0f)) < 0.01f &&
                   glm::length(client.Character(0)->GetTransform().Position() - glm::vec3(-5.0f, 0.0f, -5.0f)) < 0.01f;
        });
    }

    bool Until(const std::function<bool()>& condition, double realSeconds = 5.0) {
        return StepUntil({&host, &client}, condition, realSeconds);
    }
    void Steps(int frames) { StepAll({&host, &client}, frames); }

    CombatPeer host;
    CombatPeer client;
};

}  // namespace arena::combat_testing
