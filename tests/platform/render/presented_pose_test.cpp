/*
 * Checks that drawn poses advance smoothly when frames come faster than fixed steps. SetUp sets a
 * character walking along +x and a crate gliding along +z; the tests then step the engine frame by
 * frame and read the model matrices that RenderList::Gather gives out. This covers both a mover
 * driven by a character controller and one driven by a rigid body.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/physics/box_collider.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/render/render_list.h"
#include "platform/render/screen.h"
#include "platform/render/shape_renderer.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

// Walks its character controller along +x in fixed steps, as the player's own character does.
class Walker : public Component {
public:
    void OnFixedStep() override {
        if (auto* controller = Object().GetComponent<CharacterController>()) {
            controller->MoveWithGravity(glm::vec3(3.0f, 0.0f, 0.0f));
        }
    }
};

// The parameter is the frame rate; its inverse is the frame time handed to the engine.
class PresentedPoseTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
        engine.CreateObject("camera").AddComponent<Camera>();
        SceneObject& floor = engine.CreateObject("floor");
        floor.AddComponent<BoxCollider>().size = glm::vec3(200.0f, 0.2f, 200.0f);
        // The floor is 0.2 thick, so its top lies at y = 0.
        floor.transform.SetPosition({0.0f, -0.1f, 0.0f});

        character = &engine.CreateObject("character");
        character->transform.SetPosition({0.0f, 0.05f, 0.0f});
        auto& controller = character->AddComponent<CharacterController>();
        controller.radius = 0.3f;
        controller.height = 1.0f;
        controller.center = glm::vec3(0.0f, 0.5f, 0.0f);
        character->AddComponent<Walker>();
        character->AddComponent<ShapeRenderer>(Shape::Capsule);

        crate = &engine.CreateObject("crate");
        crate->transform.SetPosition({0.0f, 5.0f, 10.0f});
        crate->AddComponent<BoxCollider>().size = glm::vec3(0.5f);
        RigidBody& body = crate->AddComponent<RigidBody>();
        body.useGravity = false;
        crate->AddComponent<ShapeRenderer>(Shape::Box);
        // The walker gets half a second to land and reach a steady pace. The crate is set going
        // only then and gets 0.2 seconds of its own, so both tests begin in steady motion.
        world.Run(0.5, 1.0 / GetParam());
        body.SetVelocity({0.0f, 0.0f, 2.0f});
        world.Run(0.2, 1.0 / GetParam());
    }

    // Where the renderer is given the object's shape (the character is the only capsule, the
    // crate the only box).
    glm::vec3 Drawn(const SceneObject& object) {
        const Shape shape = object.GetComponent<ShapeRenderer>()->shape;
        for (const RenderList::Item& item : RenderList::Gather(engine, Screen{}).items) {
            if (item.shape == shape) return glm::vec3(item.model[3]);
        }
        ADD_FAILURE() << object.name << " is not drawn";
        return glm::vec3(0.0f);
    }

    testing::ManualEngine world;
    // Bound to the engine inside world, so world has to be declared before it.
    Engine& engine = *world.engine;
    SceneObject* character = nullptr;
    SceneObject* crate = nullptr;
};

TEST_P(PresentedPoseTest, EveryFrameOfSteadyMotionShowsMotionWhileTheSimulationKeepsItsSteps) {
    const double frame = 1.0 / GetParam();
    glm::vec3 drawnWalker = Drawn(*character);
    glm::vec3 drawnCrate = Drawn(*crate);
    int simulatedMoves = 0;
    std::vector<float> advances;
    for (int i = 0; i < GetParam(); ++i) {
        const glm::vec3 simulated = character->transform.Position();
        world.Step(frame);
        // A frame is shorter than a 0.02 second step and holds at most one, so counting the frames
        // that moved counts the steps.
        if (character->transform.Position() != simulated) ++simulatedMoves;
        const glm::vec3 walker = Drawn(*character);
        const glm::vec3 box = Drawn(*crate);
        EXPECT_GT(walker.x, drawnWalker.x) << "frame " << i;
        EXPECT_GT(box.z, drawnCrate.z) << "frame " << i;
        advances.push_back(walker.x - drawnWalker.x);
        drawnWalker = walker;
        drawnCrate = box;
    }
    // The simulation itself still moves once per fixed step: 50 times in a second.
    EXPECT_NEAR(simulatedMoves, 50, 1);
    // Drawn between the last two fixed-step poses, the character trails its simulated pose by
    // less than one step's travel.
    EXPECT_LE(drawnWalker.x, character->transform.Position().x + 1e-4f);
    // 3 units a second for 0.02 seconds is 0.06 units a step.
    EXPECT_GT(drawnWalker.x, character->transform.Position().x - 3.0f * 0.02f - 1e-3f);
    // And the advances are even, not bunched at the steps.
    const float mean = 3.0f / static_cast<float>(GetParam());
    // At 60 frames a second the mean is 0.05, give or take 0.0025. Drawing the simulated pose
    // itself would give advances of 0 or 0.06 and fail.
    for (const float advance : advances) EXPECT_NEAR(advance, mean, 0.05f * mean);
}

TEST_P(PresentedPoseTest, AJumpIsDrawnAtOnce) {
    world.Step(1.0 / GetParam());
    character->GetComponent<CharacterController>()->enabled = false;
    character->transform.Teleport({-20.0f, 0.05f, 4.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    character->GetComponent<CharacterController>()->enabled = true;
    // No step runs after the teleport, and a blend with the old pose would miss this exact
    // position.
    EXPECT_EQ(Drawn(*character), glm::vec3(-20.0f, 0.05f, 4.0f));
}

// Against 50 steps a second, 60 frames leave about 10 without a step and 144 leave about 94.
INSTANTIATE_TEST_SUITE_P(FramesPerSecond, PresentedPoseTest, ::testing::Values(60, 144));

}  // namespace
}  // namespace arena
