/*
 * Checks how a character controller walks, slides, falls, climbs and meets other colliders.
 * WalkingOn() gives a walker a Walk component, which passes a constant velocity to
 * MoveWithGravity() in every fixed step; the test then runs Steps() and compares the feet position
 * with simple arithmetic. A step lasts 0.02 s, so Steps(50) is one second and free distance equals
 * speed. Tests that use plain Walker() leave the character standing or drive it through MoveBy().
 * Contacts are read from the ContactRecorder that Walker() already puts on the character.
 */
#include <gtest/gtest.h>

#include "tests/platform/physics/physics_scene.h"

namespace arena::testing {
namespace {

// Runs MoveWithGravity(velocity) in every fixed step, like a walking character does.
class Walk : public Component {
public:
    glm::vec3 velocity{0.0f};
    // Overwritten by each step, so after Steps() it tells what the last move touched, not what was
    // touched along the way.
    unsigned lastFlags = 0;
    void OnFixedStep() override {
        // Dereferenced without a check: a Walk may only sit on an object that has a
        // CharacterController, as those from Walker() do.
        lastFlags = Object().GetComponent<CharacterController>()->MoveWithGravity(velocity);
    }
};

class CharacterControllerTest : public PhysicsScene {
protected:
    SceneObject& WalkingOn(const glm::vec3& feet, const glm::vec3& velocity) {
        SceneObject& walker = Walker(feet);
        walker.AddComponent<Walk>().velocity = velocity;
        return walker;
    }
};

TEST_F(CharacterControllerTest, WalksVelocityTimesTimeOnFlatGround) {
    Floor();
    // The third velocity has an upward part of 5, which would lift the walker 5 units in a second
    // if it were used.
    for (const glm::vec3 velocity : {glm::vec3(3.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, -1.2f), glm::vec3(2.0f, 5.0f, 2.0f)}) {
        SceneObject& walker = WalkingOn({0.0f, 0.0f, 0.0f}, velocity);
        Steps(50);
        const glm::vec3 feet = walker.transform.Position();
        EXPECT_NEAR(feet.x, velocity.x, 1e-3f);
        EXPECT_NEAR(feet.z, velocity.z, 1e-3f);
        EXPECT_NEAR(feet.y, 0.0f, 0.02f) << "stays on the ground; the vertical part is ignored";
        EXPECT_TRUE(walker.GetComponent<CharacterController>()->IsGrounded());
        // The walkers all start at the origin, so each has to go before the next one is placed
        // there.
        engine.Destroy(walker);
    }
}

TEST_F(CharacterControllerTest, SlidesAlongAWallInsteadOfStopping) {
    Floor();
    StaticBox("wall", {0.0f, 1.0f, 3.0f}, {40.0f, 2.0f, 1.0f});  // near face at z = 2.5
    SceneObject& walker = WalkingOn({0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 3.0f});
    // Unblocked it would reach z = 3. With a radius of 0.5 it meets the face after 2.0 / 3 = 0.67
    // s and spends the last third of a second sliding.
    Steps(50);
    const glm::vec3 feet = walker.transform.Position();
    EXPECT_NEAR(feet.z, 2.0f, 0.03f) << "held a radius off the wall";
    EXPECT_NEAR(feet.x, 3.0f, 1e-3f) << "keeps the speed along the wall";
    EXPECT_TRUE(walker.GetComponent<Walk>()->lastFlags & CharacterController::kHitSides);
}

TEST_F(CharacterControllerTest, StopsAtAWallHitHeadOn) {
    Floor();
    StaticBox("wall", {3.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 40.0f});  // near face at x = 2.5
    SceneObject& walker = WalkingOn({0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f});
    Steps(50);
    EXPECT_NEAR(walker.transform.Position().x, 2.0f, 0.03f);
    // A head-on hit leaves no speed along the wall, so any sideways drift would be an error of the
    // slide.
    EXPECT_NEAR(walker.transform.Position().z, 0.0f, 1e-4f);
}

TEST_F(CharacterControllerTest, FallsUnderGravityToTheGround) {
    Floor();
    SceneObject& walker = WalkingOn({0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    auto& controller = *walker.GetComponent<CharacterController>();
    // For n = 25 the drop is 9.81 * 0.0004 * 325 = 1.275, so the feet are near 3.725 and still in
    // the air.
    Steps(25);
    // Falling half a second: explicit integration covers g * dt^2 * n(n+1)/2.
    EXPECT_NEAR(walker.transform.Position().y, 5.0f - 9.81f * kStep * kStep * 25.0f * 26.0f / 2.0f, 1e-3f);
    EXPECT_FALSE(controller.IsGrounded());
    // The whole fall of 5 units takes about 1.01 s; 75 steps are 1.5 s, which leaves time to
    // settle.
    Steps(50);
    EXPECT_NEAR(walker.transform.Position().y, 0.0f, 0.02f);
    EXPECT_TRUE(controller.IsGrounded());
    EXPECT_TRUE(walker.GetComponent<Walk>()->lastFlags & CharacterController::kHitBelow);
}

TEST_F(CharacterControllerTest, ClimbsLowStepsButNotHighOnes) {
    Floor();
    StaticBox("kerb", {2.0f, 0.1f, 0.0f}, {1.0f, 0.2f, 10.0f});
    // The tops are at 0.2 for the kerb and 0.6 for the ledge, so the climbable height lies between
    // them. The kerb ends at z = 5, which keeps it out of the way of the second walker, whose body
    // spans z = 5.5 to 6.5.
    StaticBox("ledge", {2.0f, 0.3f, 6.0f}, {1.0f, 0.6f, 4.0f});
    SceneObject& low = WalkingOn({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    SceneObject& high = WalkingOn({0.0f, 0.0f, 6.0f}, {1.0f, 0.0f, 0.0f});
    Steps(100);
    EXPECT_NEAR(low.transform.Position().x, 2.0f, 0.05f) << "climbing costs a little of the way";
    EXPECT_NEAR(low.transform.Position().y, 0.2f, 0.02f);
    // The ledge's near face is at x = 1.5, less the radius of 0.5.
    EXPECT_NEAR(high.transform.Position().x, 1.0f, 0.03f);
}

TEST_F(CharacterControllerTest, DisabledControllerCanBePlacedInsideABoxAndIsNeverPushedOut) {
    Floor();
    StaticBox("crate", {0.0f, 1.0f, 0.0f}, {3.0f, 2.0f, 3.0f});
    SceneObject& walker = Walker({5.0f, 0.0f, 0.0f});
    auto& controller = *walker.GetComponent<CharacterController>();
    controller.enabled = false;
    Steps(1);
    const glm::vec3 inside(0.3f, 0.0f, 0.2f);
    walker.transform.SetPosition(inside);
    // A disabled controller must refuse the move and report no hit; the position check below shows
    // that nothing moved.
    EXPECT_EQ(controller.MoveBy({1.0f, 0.0f, 0.0f}), CharacterController::kHitNone);
    Steps(10);
    // Compared exactly, since even a tiny correction out of the crate would count as a push.
    EXPECT_EQ(walker.transform.Position(), inside);
    // The probe sphere lies at the height of the character's body, so a disabled controller that
    // still had a shape in the world would be a second result.
    EXPECT_TRUE(world.SphereOverlap(inside + glm::vec3(0.0f, 1.0f, 0.0f), 0.1f).size() == 1) << "only the crate";

    controller.enabled = true;
    Steps(10);
    EXPECT_EQ(walker.transform.Position(), inside) << "enabling does not push it out either";
}

TEST_F(CharacterControllerTest, ReportsTouchedCollidersWithTheMoveDirection) {
    Floor();
    SceneObject& crate = Object("crate", {2.0f, 0.5f, 0.0f});
    crate.AddComponent<BoxCollider>();
    // Kinematic, so the walker cannot shove the crate and the stopping place stays fixed at 1.5 -
    // 0.5 = 1.0.
    crate.AddComponent<RigidBody>().isKinematic = true;
    SceneObject& walker = WalkingOn({0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f});
    auto& log = *walker.GetComponent<ContactRecorder>();
    Steps(40);

    // Contact starts after 1.0 / 3 = 0.33 s, about step 17 of 40, which leaves some 23 moves
    // against the crate. More than 25 would mean that one move reported it twice.
    std::size_t crateContacts = 0;
    for (const ControllerContact& contact : log.controllerContacts) {
        EXPECT_EQ(contact.controller, walker.GetComponent<CharacterController>());
        // One MoveWithGravity() call reports the fall and the walk with separate directions:
        // straight down for the floor, along x for the crate.
        if (contact.collider->Object().name == "floor") {
            EXPECT_NEAR(contact.moveDirection.y, -1.0f, 1e-5f);
            continue;
        }
        ASSERT_EQ(&contact.collider->Object(), &crate);
        ++crateContacts;
        EXPECT_NEAR(contact.moveDirection.x, 1.0f, 1e-5f);
        EXPECT_NEAR(contact.moveDirection.z, 0.0f, 1e-5f);
        // The normal points from the touched collider back to the character.
        EXPECT_NEAR(contact.normal.x, -1.0f, 1e-2f);
    }
    // It reaches the crate after about 0.33 s and then touches it in every later move, once.
    EXPECT_GE(crateContacts, 20u);
    EXPECT_LE(crateContacts, 25u);
    EXPECT_NEAR(walker.transform.Position().x, 1.0f, 0.03f);
}

TEST_F(CharacterControllerTest, DynamicBodiesBlockItAndCanBePushedByTheContactHandler) {
    // What the game does: a contact with a box piece sets that piece's velocity.
    class Pusher : public Component {
    public:
        void OnControllerContact(const ControllerContact& contact) override {
            // The floor is touched too while walking and has no body, so the null check keeps it
            // out.
            if (RigidBody* body = contact.collider->AttachedRigidBody()) {
                // The direction has length 1, so the chip gets a speed of 2, twice the walker's,
                // and runs ahead until the next contact.
                body->SetVelocity(contact.moveDirection * 2.0f);
            }
        }
    };
    Floor();
    SceneObject& chip = Object("chip", {1.5f, 0.5f, 0.0f});
    chip.AddComponent<BoxCollider>();
    chip.AddComponent<RigidBody>();
    SceneObject& walker = WalkingOn({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    walker.AddComponent<Pusher>();
    Steps(100);
    EXPECT_GT(chip.transform.Position().x, 2.5f);
    // Half the chip plus the radius is 0.5 + 0.5 = 1.0; 0.01 is left for contact tolerance.
    EXPECT_LT(walker.transform.Position().x, chip.transform.Position().x - 0.99f) << "never inside the chip";
}

TEST_F(CharacterControllerTest, EntersTriggersLikeABody) {
    Floor();
    SceneObject& prize = StaticBox("prize", {2.0f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}, true);
    auto& prizeLog = prize.AddComponent<ContactRecorder>();
    SceneObject& walker = WalkingOn({0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f});
    auto& walkerLog = *walker.GetComponent<ContactRecorder>();
    Steps(50);
    // Comparing with a one-element list checks both the name and that the entry was reported just
    // once.
    EXPECT_EQ(prizeLog.triggers, std::vector<std::string>{"walker"});
    EXPECT_EQ(walkerLog.triggers, std::vector<std::string>{"prize"});
    EXPECT_NEAR(walker.transform.Position().x, 3.0f, 1e-3f) << "triggers do not block";
}

TEST_F(CharacterControllerTest, FallingBodyLandsOnTheController) {
    Floor();
    SceneObject& walker = Walker({0.0f, 0.0f, 0.0f});
    auto& log = *walker.GetComponent<ContactRecorder>();
    SceneObject& ball = SphereBody("ball", {0.0f, 4.0f, 0.0f}, 0.25f, true);
    Steps(50);
    // A ball that had slid off or fallen through would lie on the floor at 0.25.
    EXPECT_GT(ball.transform.Position().y, 2.0f);
    EXPECT_EQ(log.collisions.size(), 1u);

    // Resting on the character for a long while, it still drops when the character walks off.
    Steps(200);
    EXPECT_GT(ball.transform.Position().y, 2.0f);
    auto& controller = *walker.GetComponent<CharacterController>();
    // 25 moves of 0.08 take the character 2 units aside in half a second, with a step after each
    // so that the world follows it.
    for (int i = 0; i < 25; ++i) {
        controller.MoveBy({0.08f, 0.0f, 0.0f});
        Steps(1);
    }
    // Dropping about 2 units takes some 0.64 s, so one second is enough; the ball then rests at
    // its radius.
    Steps(50);
    EXPECT_NEAR(ball.transform.Position().y, 0.25f, 0.02f);
}

}  // namespace
}  // namespace arena::testing
