/*
 * Supplies the player tests with complete in-process peers and the helpers to drive them. A peer
 * registers its templates, then its scenes, and waits in an empty lobby; entering the arena runs a
 * builder that creates the controls, the projectile pool and the match controller and wires them
 * together. The projectile template pointers tie these steps together, since the character's
 * template and the pool both use them. Tests reach characters and controls through lookups that
 * search anew at each call, so the results stay right after a scene reload.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "app/combat_templates.h"
#include "match/game_manager.h"
#include "platform/net/network_transform.h"
#include "platform/net/remote_call_table.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/camera.h"
#include "platform/render/directional_light.h"
#include "platform/render/shape_renderer.h"
#include "platform/ui/joystick.h"
#include "platform/ui/label.h"
#include "platform/ui/touch_button.h"
#include "player/joy_button.h"
#include "player/player_calls.h"
#include "player/player_move.h"
#include "pools/network_object_pool.h"
#include "tests/support/game_peer.h"
#include "world/box.h"
#include "world/breakable.h"
#include "world/eat_able.h"

namespace arena::player_testing {

using test_support::StartHostWith;
using test_support::StepAll;
using test_support::StepUntil;

// A spawned projectile carries its template's name with "(Clone)" added, and the weapon tests tell
// bullet from missile by it.
inline constexpr const char* kShotTemplate = "Test Shot";
inline constexpr const char* kMissileTemplate = "Test Missile";
inline constexpr const char* kBoxTemplate = "Test Box";
// The points lie at least four units apart, far more than the 0.01 the tests allow, so a character
// at the wrong point cannot pass.
inline const glm::vec3 kFirstSpawnPoint(2.0f, 0.0f, 3.0f);
inline const glm::vec3 kSecondSpawnPoint(-2.0f, 0.0f, 3.0f);
inline const glm::vec3 kThirdSpawnPoint(0.0f, 0.0f, -3.0f);

// A prize template of the given kind.
inline Template PrizeTemplate(const std::string& name, Prize prize, std::int32_t addHp, float addSpeed) {
    // The values are captured by copy because the builder runs when an instance is made, long
    // after this call has returned.
    return Template(name, [=](SceneObject& object) {
        object.tag = "Prize";
        object.AddComponent<ReplicatedObject>();
        object.AddComponent<SphereCollider>().isTrigger = true;
        EatAble& eatable = object.AddComponent<EatAble>();
        eatable.prize = prize;
        eatable._addHp = addHp;
        eatable._addSpeed = addSpeed;
    });
}

// One peer: an engine on a manual clock with physics, the network root object, the character
// template, test projectiles, a box of four chips, prizes, and two scenes: "Lobby" (empty)
// and "Arena" (floor, camera, match controller with its controls and three spawn points, and
// the networked pool of the two projectiles).
struct PlayerPeer : test_support::GamePeer {
    // With combatProjectiles the pool holds the game's own bullet and missile templates.
    explicit PlayerPeer(bool combatProjectiles = false, bool presentation = true)
        : GamePeer(presentation), m_CombatProjectiles(combatProjectiles) {
        // The order matters: registering the templates sets the two projectile pointers, which the
        // arena's builder reads when the scene is loaded.
        RegisterTemplates();
        RegisterScenes();
        engine->GetScenes().LoadScene("Lobby");
        AddNetworkRoot();
    }

    void RegisterTemplates() {
        TemplateRegistry& templates = engine->GetTemplates();
        // A test shot has no body, collider or bullet behaviour, so nothing on it moves it or ends
        // its flight. It stays out until a test sends it back.
        const auto shot = [](SceneObject& object) {
            object.AddComponent<ReplicatedObject>();
            object.AddComponent<NetworkTransform>();
        };
        if (m_CombatProjectiles) {
            RegisterCombatTemplates(templates);
            // The game's own templates are found by name, so they must have been registered just
            // before.
            shotTemplate = templates.Find(combat_templates::kBullet);
            missileTemplate = templates.Find(combat_templates::kMissile);
        } else {
            // The address is kept while more templates are registered below, so the registry must
            // keep its entries in place.
            shotTemplate = &templates.Register(Template(kShotTemplate, shot));
            missileTemplate = &templates.Register(Template(kMissileTemplate, shot));
        }
        templates.Register(MakePlayerTemplate(shotTemplate, missileTemplate));

        // Four chips that make a 1 x 1 x 1 box of quarters around the box's position.
        std::vector<const Template*> chips;
        const int chipLayer = engine->GetLayers().NameToLayer("Box1");
        for (int i = 0; i < 4; ++i) {
            // The lowest bit of i picks the side in x, and i < 2 the side in z: chip 0 lies at
            // (-0.25, -0.25), 1 at (0.25, -0.25), 2 at (-0.25, 0.25), 3 at (0.25, 0.25). At a size
            // of 0.5 by 1 by 0.5 they meet without overlapping, and the height of 0.5 puts their
            // undersides at 0.
            const glm::vec3 offset((i % 2 == 0 ? -0.25f : 0.25f), 0.5f, (i < 2 ? -0.25f : 0.25f));
            chips.push_back(&templates.Register(
                Template("Test Chip " + std::to_string(i), [offset, chipLayer](SceneObject& object) {
                    object.tag = "Box1";
                    object.layer = chipLayer;
                    object.AddComponent<ReplicatedObject>();
                    BoxCollider& shape = object.AddComponent<BoxCollider>();
                    shape.size = glm::vec3(0.5f, 1.0f, 0.5f);
                    // The offset goes into the collider and not into the transform, so a chip's
                    // shape lies beside its own origin.
                    shape.center = offset;
                    object.AddComponent<RigidBody>();
                    object.AddComponent<ShapeRenderer>(Shape::Box);
                    object.AddComponent<NetworkTransform>();
                    object.AddComponent<Breakable>();
                })));
        }
        // The builder keeps its own copy of the chip pointers, so the chips have to be registered
        // before the box.
        templates.Register(Template(kBoxTemplate, [chips](SceneObject& object) {
            object.AddComponent<ReplicatedObject>();
            object.AddComponent<Box>().m_Chips = chips;
        }));
        templates.Register(PrizeTemplate("Prize Apple", Prize::Apple, 3, 0.0f));
        templates.Register(PrizeTemplate("Prize Cake", Prize::Cake, 5, 0.0f));
        templates.Register(PrizeTemplate("Prize Cola", Prize::Cola, 1, 20.0f));
        templates.Register(PrizeTemplate("Prize Missile", Prize::Missile, 0, 0.0f));
        templates.Register(PrizeTemplate("Prize Bullet", Prize::Bullet, 0, 0.0f));
    }

    void RegisterScenes() {
        SceneManager& scenes = engine->GetScenes();
        // With no controller here, characters that start in the lobby take the path that waits for
        // one.
        scenes.Register("Lobby", 0, [](Engine&) {});
        // The builder runs at each load of the scene and reads the peer's members through the
        // captured pointer, so a peer must stay at its address once it is built.
        scenes.Register("Arena", 1, [this](Engine& built) {
            SceneObject& floor = built.CreateObject("Floor");
            BoxCollider& ground = floor.AddComponent<BoxCollider>();
            floor.transform.localScale = glm::vec3(40.0f, 1.0f, 40.0f);
            ground.size = glm::vec3(1.0f, 0.2f, 1.0f);
            // A slab 0.2 thick centred at -0.1 has its top at -0.1 + 0.1 = 0, the height of the
            // spawn points. The scale of 40 widens it in x and z only.
            ground.center = glm::vec3(0.0f, -0.1f, 0.0f);
            floor.AddComponent<ShapeRenderer>(Shape::Plane, glm::vec4(0.42f, 0.55f, 0.36f, 1.0f));
            SceneObject& sun = built.CreateObject("Directional Light");
            sun.AddComponent<DirectionalLight>();
            sun.transform.SetEulerAngles(glm::vec3(55.0f, 35.0f, 0.0f));

            SceneObject& camera = built.CreateObject("Main Camera");
            camera.tag = Camera::kMainCameraTag;
            camera.AddComponent<Camera>();
            camera.transform.localPosition = glm::vec3(0.0f, 10.0f, -10.0f);
            // Tilted 40 degrees down from a height of 10, the middle of the view meets the floor
            // 10 / tan 40, about 11.9 units ahead, near z = 1.9. That keeps the first two spawn
            // points, at z = 3, near the centre of the picture.
            camera.transform.SetEulerAngles(glm::vec3(40.0f, 0.0f, 0.0f));

            SceneObject& stick = built.CreateObject("Joystick");
            stick.AddComponent<Joystick>();
            SceneObject& fire = built.CreateObject("Fire Button");
            fire.AddComponent<TouchButton>();
            fire.AddComponent<JoyButton>();
            SceneObject& pick = built.CreateObject("Pick Button");
            pick.AddComponent<TouchButton>();
            pick.AddComponent<JoyButton>();
            SceneObject& scoreText = built.CreateObject("Score Text");
            Label& score = scoreText.AddComponent<Label>();

            SceneObject& pool = built.CreateObject("Network Object Pool");
            pool.AddComponent<ReplicatedObject>();
            NetworkObjectPool& pooled = pool.AddComponent<NetworkObjectPool>();
            // These are the same pointers the character's template was made with, so what a
            // character fires and what the pool holds agree.
            pooled.PooledPrefabsList = {{shotTemplate, 2}, {missileTemplate, 2}};

            SceneObject& controller = built.CreateObject("GameManager");
            controller.AddComponent<ReplicatedObject>();
            GameManager& match = controller.AddComponent<GameManager>();
            match.joystick = stick.SelfRef();
            match.joyButton = fire.SelfRef();
            match.pickButton = pick.SelfRef();
            match._scoreText = MakeRef(&score);
            // Handed out from the end of the list.
            for (const glm::vec3& at : {kThirdSpawnPoint, kSecondSpawnPoint, kFirstSpawnPoint}) {
                SceneObject& point = built.CreateObject("Player Spawn Point");
                point.transform.localPosition = at;
                // The first character placed gets kFirstSpawnPoint, the next kSecondSpawnPoint,
                // then kThirdSpawnPoint.
                match.m_SpawnPoints.push_back(point.SelfRef());
            }
        });
    }

    // Starts as a host alone, enters the arena and steps the frames; its character, if it has one.
    PlayerMove* HostAloneInArena(int frames = 10) {
        if (!runtime->StartHost()) return nullptr;
        // Loaded on this engine alone, which is enough because no client is connected that would
        // have to follow.
        engine->GetScenes().LoadScene("Arena");
        for (int i = 0; i < frames; ++i) Step();
        return Character(0);
    }

    // Asks the runtime first and, if that knows no player object for the owner, searches
    // everything spawned on this peer. Null until the character has arrived here, which is what
    // the tests wait on.
    PlayerMove* Character(ClientId owner) const {
        ReplicatedObject* object = runtime->GetPlayerObject(owner);
        if (object == nullptr) {
            for (const auto& [id, spawned] : runtime->SpawnedObjects()) {
                if (spawned->IsPlayerObject() && spawned->OwnerClientId() == owner) object = spawned;
            }
        }
        return object != nullptr ? object->Object().GetComponent<PlayerMove>() : nullptr;
    }
    // A network id is the same on each peer, so the id of one peer's character finds this peer's
    // copy of it, or null before it has spawned.
    PlayerMove* CopyOf(NetworkObjectId id) const {
        ReplicatedObject* object = runtime->FindSpawned(id);
        return object != nullptr ? object->Object().GetComponent<PlayerMove>() : nullptr;
    }
    GameManager* Match() const { return GameManager::Singleton(*engine); }
    std::string ActiveScene() const { return engine->GetScenes().ActiveSceneName(); }
    // This and the lookups below need the arena to be loaded: the lobby has none of these objects,
    // and the result is used without a null check.
    Joystick& Stick() const { return *engine->Find("Joystick")->GetComponent<Joystick>(); }
    JoyButton& FireButton() const { return *engine->Find("Fire Button")->GetComponent<JoyButton>(); }
    JoyButton& PickButton() const { return *engine->Find("Pick Button")->GetComponent<JoyButton>(); }
    std::string ScoreText() const { return engine->Find("Score Text")->GetComponent<Label>()->text; }

    // Counts over the whole log, so a test interested in one phase takes the count before it and
    // subtracts.
    int Lines(const std::string& text) const { return log->Count(text); }
    int Errors() const { return log->Count(LogLevel::Error); }

    // Both point to templates held by the registry; the peer does not own them.
    const Template* shotTemplate = nullptr;
    const Template* missileTemplate = nullptr;

private:
    bool m_CombatProjectiles;
};

// Holds the on-screen stick at a value (each axis -1..1), as a drag from its centre would.
inline void HoldStick(Joystick& stick, glm::vec2 value) {
    // The centre is (100, 100) and full deflection is 100 pixels. Since rows grow downwards, y is
    // negated: the value (0.5, 1) puts the pointer at (150, 0).
    const GuiRect area{0.0f, 0.0f, 200.0f, 200.0f};
    const glm::vec2 at = area.Centre() + glm::vec2(value.x, -value.y) * 100.0f;
    // The first call presses and later ones move the same pointer, so a test can change the value
    // without letting go.
    if (!stick.IsDragged()) {
        stick.PointerDown(1, at, area);
    } else {
        stick.PointerMove(1, at, area);
    }
}
// Has to use the pointer id that HoldStick pressed with.
inline void ReleaseStick(Joystick& stick) { stick.PointerUp(1); }

// Connects the client to the host, then takes both into the arena until both matches have started
// and the client's character holds its controls.
inline bool JoinArena(PlayerPeer& host, PlayerPeer& client) {
    if (!StartHostWith(host, {&client})) return false;
    // Both characters must be on the client before the scene changes, so they are known to have
    // spawned in the lobby.
    if (!StepUntil({&host, &client}, [&] { return client.Character(1) != nullptr && client.Character(0) != nullptr; })) {
        return false;
    }
    host.runtime->LoadSceneForAll("Arena");
    // Started matches alone are not enough: the tests press buttons next, and a press means
    // nothing to a character that does not hold its controls yet.
    return StepUntil({&host, &client}, [&] {
        return client.Match() != nullptr && client.Match()->HasStarted() && host.Match() != nullptr &&
               host.Match()->HasStarted() && client.Character(1)->joystick.Get() != nullptr &&
               client.Character(1)->joyButton.Get() != nullptr;
    });
}

}  // namespace arena::player_testing
