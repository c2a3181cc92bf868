/*
 * Builds a network peer that can simulate boxes and prizes without loading game assets. Each peer
 * registers the same templates under the same names, so an object spawned on the server can be
 * made on a client too. Tests call Spawn on the host, step the peers, and then look up each peer's
 * own copy by network id through CopyOf.
 */
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "tests/platform/net/net_test_harness.h"
#include "world/box.h"
#include "world/breakable.h"
#include "world/eat_able.h"

namespace arena::world_testing {

inline const std::array<std::string, 4> kChipNames{"Chip0", "Chip1", "Chip2", "Chip3"};
constexpr const char* kBoxTemplate = "WoodBox";
constexpr const char* kPrizeTemplate = "Apple";

// A network peer with physics and the world templates: four chip quarters of a 1x1x1 box
// (floating, so only pushes and joints move them), a box made of them, and a prize.
struct WorldPeer : net_testing::NetPeer {
    WorldPeer() {
        engine->AddSystem(std::make_unique<PhysicsWorld>(*engine));
        // The order runs round the box, so neighbours in the list share a face, as do the last and
        // the first. Box joins its chips in this order.
        const glm::vec3 quarters[] = {{-0.25f, 0.0f, -0.25f}, {0.25f, 0.0f, -0.25f}, {0.25f, 0.0f, 0.25f},
                                      {-0.25f, 0.0f, 0.25f}};
        for (std::size_t i = 0; i < kChipNames.size(); ++i) {
            // A copy for the lambda to capture by value, as the template outlives the
            // constructor's array.
            const glm::vec3 quarter = quarters[i];
            Templates().Register(Template(kChipNames[i], [quarter](SceneObject& object) {
                object.tag = "Box1";
                object.layer = object.GetEngine().GetLayers().NameToLayer("Box1");
                object.AddComponent<ReplicatedObject>();
                auto& shape = object.AddComponent<BoxCollider>();
                shape.size = {0.5f, 1.0f, 0.5f};
                // The chips are all placed at the box's own position; only the collider's centre
                // sets them apart. A width of 0.5 around -0.25 covers -0.5 to 0.
                shape.center = quarter;
                object.AddComponent<RigidBody>().useGravity = false;
                object.AddComponent<Breakable>();
            }));
        }
        Templates().Register(Template(kBoxTemplate, [](SceneObject& object) {
            object.tag = "Box1";
            object.AddComponent<ReplicatedObject>();
            auto& box = object.AddComponent<Box>();
            // Found by name, so the chip templates are registered before the box.
            for (const std::string& chip : kChipNames) box.m_Chips.push_back(object.GetEngine().GetTemplates().Find(chip));
        }));
        Templates().Register(Template(kPrizeTemplate, [](SceneObject& object) {
            object.tag = "Prize";
            object.AddComponent<ReplicatedObject>();
            auto& eatAble = object.AddComponent<EatAble>();
            eatAble.prize = Prize::Apple;
            eatAble._addHp = 2;
        }));
    }

    // Made and spawned by the server, removed with the scene.
    ReplicatedObject& Spawn(const std::string& templateName, const glm::vec3& position = glm::vec3(0.0f),
                            const glm::quat& rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
        // The name must be registered and its template must add a ReplicatedObject, since neither
        // result is checked for null.
        SceneObject& made = engine->CreateInstance(*Templates().Find(templateName), position, rotation);
        auto& replicated = *made.GetComponent<ReplicatedObject>();
        replicated.Spawn(true);
        return replicated;
    }

    // Null both before the object arrives and after it is gone, as well as when it has no T, so
    // tests can poll it while stepping.
    template <class T>
    T* CopyOf(NetworkObjectId id) const {
        ReplicatedObject* object = runtime->FindSpawned(id);
        return object != nullptr ? object->Object().GetComponent<T>() : nullptr;
    }
};

}  // namespace arena::world_testing
