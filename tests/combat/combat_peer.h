/*
 * Builds, in one process, the peers that the combat tests run on. Each peer registers its
 * templates first and then loads a "Match" scene, because the scene builder looks those templates
 * up by name. A host and a client, each with its own engine, are joined by stepping both until the
 * replicated state agrees, so tests wait on conditions instead of counting frames. Objects are
 * compared across peers by network id, while effects and pooled projectiles are counted by the
 * names of active objects. A further layer records the order in which the client runs the
 * game-over and crystal-burst calls.
 */
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/combat_templates.h"
#include "app/enemy_templates.h"
#include "combat/combat_calls.h"
#include "combat/explosive.h"
#include "combat/player_bullet.h"
#include "enemies/enemy.h"
#include "enemies/server_enemy_spawn_points.h"
#include "match/game_manager.h"
#include "match/match_calls.h"
#include "platform/audio/sound_source.h"
#include "platform/core/euler.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_collider.h"
#include "platform/net/remote_call_table.h"
#include "platform/net/replicated_object.h"
#include "platform/render/camera.h"
#include "player/player_move.h"
#include "pools/game_object_pool.h"
#include "pools/network_object_pool.h"
#include "rules/game_names.h"
#include "tests/support/game_peer.h"
#include "world/crystal.h"
#include "world/eat_able.h"

namespace arena::combat_testing {

using test_support::StartHostWith;
using test_support::StepAll;
using test_support::StepUntil;

inline constexpr const char* kMatchScene = "Match";
inline constexpr const char* kChip = "Test Chip";
inline constexpr const char* kCrystal1 = "Test Crystal 1";
inline constexpr const char* kCrystal2 = "Test Crystal 2";
// glm's four-argument quaternion constructor takes w first, so this is no rotation at all.
inline const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

// The number is the enum's underlying value. Registration and any test that spawns a prize must
// both build the name here, or the lookup will not match.
inline std::string PrizeName(Prize prize) { return "Test Prize " + std::to_string(static_cast<int>(prize)); }

// One peer of a match: physics, the real character (standing as a damageable shooter),
// projectile, effect and enemy templates, test chips, crystals and prizes, and a "Match" scene
// with floor, camera, match controller (standing as the match rules), both pools, the effects
// object and (when asked) an enemy spawner over three points inside the arena's walls, which
// keep its wandering enemies in as in the game.
struct CombatOptions {
    // Off by default, which leaves out the spawn points and also the walls: a projectile can then
    // fly out of the arena without hitting anything.
    bool spawner = false;
};

struct CombatPeer : test_support::GamePeer {
    using Options = CombatOptions;

    // Templates must be registered before the scene loads, because LoadScene runs BuildMatch at
    // once and that looks projectile and effect templates up in the registry.
    explicit CombatPeer(Options options = {}) {
        RegisterTemplates();
        // An empty scene, so that a test can leave the match and see what is gone once its objects
        // are.
        engine->GetScenes().Register("Lobby", 0, [](Engine&) {});
        // The builder keeps a copy of the options, so every later load of the scene is built the
        // same way. It also keeps this pointer, so a peer must stay at the address where it was
        // constructed.
        engine->GetScenes().Register(kMatchScene, 2, [this, options](Engine& built) { BuildMatch(built, options); });
        engine->GetScenes().LoadScene(kMatchScene);
        AddNetworkRoot();
    }

    TemplateRegistry& Templates() { return engine->GetTemplates(); }

    // Counts lines whose whole text is equal, not lines that contain the text.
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
        // The player template is given the bullet and missile templates, so
        // RegisterCombatTemplates has to run before this lookup.
        templates.Register(
            MakePlayerTemplate(templates.Find(combat_templates::kBullet), templates.Find(combat_templates::kMissile)));
        const int chipLayer = engine->GetLayers().NameToLayer("Box1");
        templates.Register(Template(kChip, [chipLayer](SceneObject& object) {
            object.tag = "Box1";
            object.layer = chipLayer;
            object.AddComponent<ReplicatedObject>();
            object.AddComponent<BoxCollider>().size = glm::vec3(0.4f);
            // Without gravity a chip stays at the height where a test spawned it, and any velocity
            // it shows comes from a push.
            object.AddComponent<RigidBody>().useGravity = false;
        }));
        // The init capture copies the kind into each builder, which runs long after this loop has
        // ended. Naming the structured binding directly in the capture list is not allowed before
        // C++20.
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
                // A trigger, unlike the solid boxes of the chip and the crystals above.
                object.AddComponent<SphereCollider>().isTrigger = true;
                object.AddComponent<EatAble>().prize = prize;
            }));
        }
    }

    // Runs at every load of the match scene. The controller is created before the spawner block,
    // which stores the finished spawner in the controller's GameManager.
    void BuildMatch(Engine& built, const Options& options) {
        SceneObject& floor = built.CreateObject("Floor");
        BoxCollider& ground = floor.AddComponent<BoxCollider>();
        // The slab is 0.2 thick and centred at -0.1, so its top face lies at y = 0, the height at
        // which characters and enemies are placed.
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
        // Only projectiles go through the network pool, since they have to be spawned on every
        // peer. Tests that fire an enemy bullet themselves take it from here, so its template must
        // be in this list.
        for (const char* name : {combat_templates::kBullet, combat_templates::kMissile, combat_templates::kEnemyBullet}) {
            shots.PooledPrefabsList.push_back({templates.Find(name), 2});
        }
        SceneObject& localPool = built.CreateObject("GameObjectPool");
        auto& effectsPool = localPool.AddComponent<GameObjectPool>();
        // These effects are local to a peer and are not replicated. The crystal chips are not
        // listed, so they do not come from an entry here.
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
            // A wall's centre lies half a thickness outside the arena, which puts its inner face
            // exactly on the boundary. With a half size of 10 and a thickness of 1, the centre is
            // at 10.5, the inner face at 10, and the length of 22 reaches the outer edge at 11 on
            // both sides, so the corners are closed.
            const float thickness = arena_geometry::kWallThickness;
            const float offset = arena_geometry::kHalfSize + 0.5f * thickness;
            const float length = 2.0f * arena_geometry::kHalfSize + 2.0f * thickness;
            const float height = 1.2f;
            const glm::vec3 alongX(length, height, thickness);
            const glm::vec3 alongZ(thickness, height, length);
            // The centre is raised by half the height, so each wall stands on the floor and
            // reaches up to 1.2. Walls along x close the two z sides and walls along z the two x
            // sides.
            for (const auto& [position, size] : {std::pair{glm::vec3(0.0f, 0.5f * height, offset), alongX},
                                                 std::pair{glm::vec3(0.0f, 0.5f * height, -offset), alongX},
                                                 std::pair{glm::vec3(offset, 0.5f * height, 0.0f), alongZ},
                                                 std::pair{glm::vec3(-offset, 0.5f * height, 0.0f), alongZ}}) {
                SceneObject& wall = built.CreateObject("Wall");
                wall.tag = tags::kWall;
                wall.transform.localPosition = position;
                wall.AddComponent<BoxCollider>().size = size;
            }
            SceneObject& spawner = built.CreateObject("EnemySpawn");
            BuildEnemySpawner(spawner, points);
            // Done only with the spawner option; otherwise this function leaves the controller's
            // field untouched.
            controller.GetComponent<GameManager>()->_enemySpawn = MakeRef(&spawner);
        }
    }

    // Both accessors dereference what they find, so they may be called only while the match scene
    // is loaded. In the lobby Explosive::Instance gives null.
    GameManager& Match() const { return *GameManager::Singleton(*engine); }
    Explosive& Effects() const { return *Explosive::Instance(*engine); }

    // This peer's copy of the character of a client.
    PlayerMove* Character(ClientId client) const {
        // Gives null until that client's character has been spawned on this peer, which is why
        // callers poll it while connecting. Tagged objects that are not spawned are skipped.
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
        // Null means either that the id is not spawned on this peer or that the object has no T.
        // To prove a removal, first wait until the same call gives a copy, or the check also
        // passes before the object has arrived.
        ReplicatedObject* object = runtime->FindSpawned(id);
        return object != nullptr ? object->Object().GetComponent<T>() : nullptr;
    }

    // Server: made from a template and spawned, removed with the scene.
    ReplicatedObject& Spawn(const std::string& name, const glm::vec3& position, float yawDegrees = 0.0f) {
        // The name must be registered and its template must carry a ReplicatedObject, as both
        // results are dereferenced.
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
        // Objects resting inactive in a pool are left out, so the count tells what is in play now.
        // Instances carry a suffix after the template's name, so pass the result of Clone to look
        // for them.
        std::vector<SceneObject*> found;
        for (SceneObject* object : engine->Objects()) {
            if (object->name == name && object->ActiveInHierarchy()) found.push_back(object);
        }
        return found;
    }
    std::size_t CountActive(const std::string& name) const { return Active(name).size(); }
    static std::string Clone(const char* templateName) { return std::string(templateName) + "(Clone)"; }
};

// A host and a remote client in the match scene, connected, each character spawned everywhere
// and the client's moved away from the host's.
struct HostAndClient {
    explicit HostAndClient(CombatOptions options = {}) : host(options), client(options) {}

    // Gives false as soon as a stage runs out of time, so tests assert on it. The host is client 0
    // and the first remote peer is client 1. All four copies of the two characters must exist
    // before any of them is moved.
    bool Connect() {
        StartHostWith(host, {&client});
        const bool ready = Until([&] {
            return host.Character(0) != nullptr && host.Character(1) != nullptr && client.Character(0) != nullptr &&
                   client.Character(1) != nullptr && client.runtime->IsConnectedClient();
        });
        if (!ready) return false;
        // Owners place their own characters, the client's as the server placed it; the others follow.
        host.Character(0)->GetTransform().SetPosition(glm::vec3(-5.0f, 0.0f, -5.0f));
        PlaceOwned(host, client, client.Character(1)->NetworkObjectId(), glm::vec3(5.0f, 0.0f, -5.0f));
        // Each side now waits for its copy of the other's character to come within 0.01 of the
        // target. Without this a test could fire at a place the character has not reached yet on
        // that peer.
        return Until([&] {
            return glm::length(host.Character(1)->GetTransform().Position() - glm::vec3(5.0f, 0.0f, -5.0f)) < 0.01f &&
                   glm::length(client.Character(0)->GetTransform().Position() - glm::vec3(-5.0f, 0.0f, -5.0f)) < 0.01f;
        });
    }

    bool Until(const std::function<bool()>& condition, double realSeconds = 5.0) {
        return StepUntil({&host, &client}, condition, realSeconds);
    }
    void Steps(int frames) { StepAll({&host, &client}, frames); }

    // Declared before the client, so the host is constructed first and destroyed last.
    CombatPeer host;
    CombatPeer client;
};

// The two kinds of crystal: only kind 1 ends the match.
struct CrystalCase {
    // The chips are the template whose instance appears when this crystal bursts. Tests also
    // derive the kind from endsMatch: true stands for 1 and false for 2.
    const char* crystal;
    const char* chips;
    bool endsMatch;
};
inline const CrystalCase kCrystalCases[] = {{kCrystal1, combat_templates::kCrystalChips1, true},
                                            {kCrystal2, combat_templates::kCrystalChips2, false}};

// A connected match with a crystal spawned on every peer; the client notes each game-over and
// crystal-burst call it runs, in order, so tests can check which comes first.
struct CrystalMatch : HostAndClient {
    // Hides the base Connect and calls it first. The calls are replaced before the crystal is
    // spawned, so no burst can go unrecorded.
    bool Connect(const char* crystalName, const glm::vec3& at) {
        if (!HostAndClient::Connect()) return false;
        RemoteCallTable& calls = client.engine->PerEngine<RemoteCallTable>();
        // The wrapper notes the call and then runs the real method, so the client still behaves as
        // usual. It holds this pointer, so the match must not move afterwards.
        calls.ReplaceClientRpc<GameManager>(match_calls::kGameOverClientRpc, [this](GameManager& self) {
            order.push_back("game over");
            self.GameOverClientRpc();
        });
        calls.ReplaceClientRpc<Explosive, glm::vec3, std::int32_t>(
            combat_calls::kCrystalExplosioinClientRpc, [this](Explosive& self, const glm::vec3& burstAt, std::int32_t type) {
                order.push_back("burst " + std::to_string(type));
                self.CrystalExplosioinClientRpc(burstAt, type);
            });
        // Returns only once the client has its copy, so a later null on the client means the
        // crystal was removed.
        crystal = host.Spawn(crystalName, at).NetworkObjectId();
        return Until([&] { return client.CopyOf<Crystal>(crystal) != nullptr; });
    }

    std::vector<std::string> order;
    NetworkObjectId crystal{};
};

}  // namespace arena::combat_testing
