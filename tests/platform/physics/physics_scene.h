/*
 * Builds the small scenes that the physics tests run and records the physics events that reach an
 * object. The fixture owns an engine with a physics world registered as a system. Its helpers
 * create an object, place it, then add colliders and bodies, whose fields a test may still change
 * before it calls Steps to advance time. A recorder added to an object collects contacts during
 * those steps for the test to read afterwards.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collision.h"
#include "platform/physics/controller_contact.h"
#include "platform/physics/fixed_joint.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_collider.h"
#include "tests/platform/core/manual_engine.h"

namespace arena::testing {

// Writes down every physics event its object receives.
class ContactRecorder : public Component {
public:
    std::vector<std::string> triggers;  // names of the other objects
    std::vector<Collision> collisions;
    std::vector<ControllerContact> controllerContacts;
    // Optional hook, called after the name is stored, so it can already see its own contact in the
    // triggers list.
    std::function<void(Collider&)> onTrigger;

    void OnTriggerContact(Collider& other) override {
        triggers.push_back(other.Object().name);
        if (onTrigger) onTrigger(other);
    }
    void OnCollisionContact(const Collision& collision) override { collisions.push_back(collision); }
    void OnControllerContact(const ControllerContact& contact) override { controllerContacts.push_back(contact); }
};

// An engine with a physics world, stepped one fixed step (20 ms) per frame.
class PhysicsScene : public ::testing::Test {
protected:
    static constexpr float kStep = 0.02f;

    // These three members depend on their order: the reference binds to the engine inside env, and
    // the world is then registered with that engine. Moving env below them would use it before it
    // is constructed.
    ManualEngine env;
    Engine& engine = *env.engine;
    PhysicsWorld& world = engine.AddSystem(std::make_unique<PhysicsWorld>(engine));

    void Steps(int count) {
        for (int i = 0; i < count; ++i) env.Step(kStep);
    }

    SceneObject& Object(const std::string& name, const glm::vec3& position) {
        SceneObject& object = engine.CreateObject(name);
        object.transform.SetPosition(position);
        return object;
    }

    SceneObject& StaticBox(const std::string& name, const glm::vec3& position, const glm::vec3& size,
                           bool trigger = false) {
        SceneObject& object = Object(name, position);
        auto& box = object.AddComponent<BoxCollider>();
        box.size = size;
        box.isTrigger = trigger;
        return object;
    }

    // A ground slab whose top face is at y = 0.
    SceneObject& Floor() { return StaticBox("floor", {0.0f, -0.5f, 0.0f}, {100.0f, 1.0f, 100.0f}); }

    SceneObject& SphereBody(const std::string& name, const glm::vec3& position, float radius = 0.5f,
                            bool gravity = false, bool trigger = false) {
        SceneObject& object = Object(name, position);
        auto& sphere = object.AddComponent<SphereCollider>();
        sphere.radius = radius;
        sphere.isTrigger = trigger;
        auto& body = object.AddComponent<RigidBody>();
        // Gravity is written whether it is on or off, so a test without it doesn't depend on the
        // component's default.
        body.useGravity = gravity;
        return object;
    }

    SceneObject& Walker(const glm::vec3& feet) {
        SceneObject& object = Object("walker", feet);
        auto& controller = object.AddComponent<CharacterController>();
        // The object's origin is at the feet, so the controller's centre is raised by 1 plus the
        // skin width.
        controller.center = glm::vec3(0.0f, 1.0f + controller.skinWidth, 0.0f);
        object.AddComponent<ContactRecorder>();
        return object;
    }
};

}  // namespace arena::testing
