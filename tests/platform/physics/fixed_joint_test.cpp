/*
 * Checks that fixed joints hold separate bodies together as one, and that they let go when a
 * partner disappears. BuildRing() makes four chips and joins each to the next; a test then pushes,
 * carries, destroys or switches off chips and steps the scene. All chips share one transform
 * position and only their colliders are offset, so a rigid ring shows as zero distance between
 * transforms. The last tests begin with sleeping bodies, which have to wake when a joint changes.
 */
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/physics/physics_scene.h"

namespace arena::testing {
namespace {

// Four quarter chips of a 1x1x1 box, all placed at the box's position like spawned chips, their
// colliders offset to the quarters, joined 0-1-2-3-0.
class FixedJointTest : public PhysicsScene {
protected:
    // Not owned. Null until BuildRing() runs, replaced by each further call, and stale once the
    // chips are destroyed.
    std::array<SceneObject*, 4> chips{};

    void BuildRing(const glm::vec3& at, bool gravity) {
        const glm::vec3 quarters[] = {{-0.25f, 0.0f, -0.25f}, {0.25f, 0.0f, -0.25f}, {0.25f, 0.0f, 0.25f},
                                      {-0.25f, 0.0f, 0.25f}};
        for (int i = 0; i < 4; ++i) {
            chips[i] = &Object("chip" + std::to_string(i), at);
            auto& box = chips[i]->AddComponent<BoxCollider>();
            box.size = {0.5f, 1.0f, 0.5f};
            // Each collider is 0.5 wide and centred 0.25 off the middle, so the four fill -0.5 to
            // 0.5 in x and z without overlapping.
            box.center = quarters[i];
            chips[i]->AddComponent<RigidBody>().useGravity = gravity;
        }
        // A second loop, because each joint needs the body of the following chip, which must exist
        // by then. For i = 3 the remainder leads back to chip 0 and closes the ring.
        for (int i = 0; i < 4; ++i) {
            chips[i]->AddComponent<FixedJoint>().connectedBody = MakeRef(chips[(i + 1) % 4]->GetComponent<RigidBody>());
        }
    }

    RigidBody& Body(int i) { return *chips[i]->GetComponent<RigidBody>(); }
};

TEST_F(FixedJointTest, RingOfFourMovesAsOneWhenOneChipIsPushed) {
    BuildRing({0.0f, 5.0f, 0.0f}, false);
    Steps(1);
    // Chip 0 sits at z = -0.25, so a push along x passes beside the centre of mass and also turns
    // the ring.
    Body(0).SetVelocity({3.0f, 0.0f, 0.0f});
    Steps(50);
    // Momentum is shared by four equal chips; the off-centre push also spins the box, so the
    // chips move apart from the box centre only by turning with it.
    glm::vec3 momentum(0.0f);
    for (int i = 0; i < 4; ++i) momentum += Body(i).Velocity();
    // Without gravity or contacts momentum is kept: 3 shared by four equal chips is 0.75 each.
    EXPECT_NEAR(momentum.x / 4.0f, 0.75f, 0.01f);
    EXPECT_NEAR(chips[0]->transform.Position().x, 0.75f, 0.02f) << "the box centre moved one second at 0.75";
    EXPECT_GT(glm::length(Body(0).AngularVelocity()), 0.1f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(glm::length(chips[i]->transform.Position() - chips[0]->transform.Position()), 0.0f, 2e-3f) << i;
        // A quaternion and its negative describe the same rotation, hence the absolute value.
        EXPECT_NEAR(std::abs(glm::dot(chips[i]->transform.Rotation(), chips[0]->transform.Rotation())), 1.0f, 1e-4f) << i;
        EXPECT_TRUE(chips[i]->GetComponent<FixedJoint>()->IsActing());
    }
}

TEST_F(FixedJointTest, RingStaysRigidOnTheFloorAndFallsApartOnlyWhereAChipGoes) {
    Floor();
    BuildRing({0.0f, 0.5f, 0.0f}, true);
    Steps(25);
    // Only chip 1 is pushed; chip 0 can get anywhere only if the joints drag it along, against the
    // friction of the floor.
    Body(1).SetVelocity({4.0f, 0.0f, 0.0f});
    Steps(25);
    for (int i = 1; i < 4; ++i) {
        EXPECT_NEAR(glm::length(chips[i]->transform.Position() - chips[0]->transform.Position()), 0.0f, 5e-3f) << i;
    }
    EXPECT_GT(chips[0]->transform.Position().x, 0.1f);

    // Chip 2 held the joint to chip 3 and was the partner of chip 1. The joints 3-0 and 0-1 do not
    // involve it and must go on acting.
    engine.Destroy(*chips[2]);
    Steps(1);
    EXPECT_FALSE(chips[1]->GetComponent<FixedJoint>()->IsActing()) << "its partner is gone";
    EXPECT_TRUE(chips[3]->GetComponent<FixedJoint>()->IsActing());
    EXPECT_TRUE(chips[0]->GetComponent<FixedJoint>()->IsActing());
}

TEST_F(FixedJointTest, CarriedRingIsKinematicAndFollowsItsCarrierThenFallsTogether) {
    Floor();
    BuildRing({0.0f, 0.5f, 0.0f}, true);
    SceneObject& carrier = Object("carrier", {0.0f, 0.0f, 0.0f});
    Steps(10);
    for (SceneObject* chip : chips) {
        // Made kinematic before the chip is moved, so that the transform leads the body and
        // gravity does not pull it off the carrier.
        chip->GetComponent<RigidBody>()->isKinematic = true;
        chip->transform.SetPosition({0.0f, 3.0f, 0.0f});
        chip->transform.SetParent(&carrier.transform);
    }
    carrier.transform.SetPosition({5.0f, 0.0f, 0.0f});
    Steps(10);
    // The chips were parented at height 3 with the carrier at the origin, so moving it by 5 along
    // x gives exactly (5, 3, 0).
    for (SceneObject* chip : chips) EXPECT_EQ(chip->transform.Position(), glm::vec3(5.0f, 3.0f, 0.0f));

    for (SceneObject* chip : chips) {
        chip->GetComponent<RigidBody>()->isKinematic = false;
        chip->transform.SetParent(nullptr);
        // Set after the body is dynamic again, and equal for all chips, so the ring flies without
        // being twisted.
        chip->GetComponent<RigidBody>()->SetVelocity({0.0f, 0.0f, 3.0f});
    }
    // Falling from 3 to 0.5 takes about 0.71 s; the rest of the two seconds lets the ring slide
    // and settle.
    Steps(100);
    for (SceneObject* chip : chips) {
        EXPECT_NEAR(chip->transform.Position().y, 0.5f, 0.02f);
        EXPECT_GT(chip->transform.Position().z, 0.5f);
        EXPECT_NEAR(glm::length(chip->transform.Position() - chips[0]->transform.Position()), 0.0f, 5e-3f);
    }
}

TEST_F(FixedJointTest, ARingAsleepOnTheFloorAnswersEveryChangeToItsJoints) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::array<bool, 4> acting;  // each chip's joint afterwards
        bool ringMoves;              // chip 0 leaves its resting place with the others
    };
    // Captured by reference and still null while the cases are built; the loop sets it before the
    // change runs.
    SceneObject* partner = nullptr;
    // The changes run later and read chips through this, so each works on the ring built for its
    // own case. A chip's joint stops when either end is gone: without chip 2, both joint 1 and
    // joint 2 go quiet.
    const std::vector<Case> cases = {
        {"woken through one chip", [this] { Body(2).SetVelocity({2.0f, 0.0f, 0.0f}); }, {true, true, true, true}, true},
        {"one chip switched off", [this] { chips[2]->SetActive(false); }, {true, false, false, true}, false},
        {"one chip switched off and on",
         [this] {
             chips[2]->SetActive(false);
             // The step in between lets the world see the chip gone, so switching it on has to
             // bring both joints back.
             Steps(1);
             chips[2]->SetActive(true);
         },
         {true, true, true, true}, false},
        {"a joint given another body, which is pushed",
         [&] {
             // This drops the link 0-1, but the ring still hangs together through 1-2, 2-3 and
             // 3-0, with the partner now attached to chip 0.
             chips[0]->GetComponent<FixedJoint>()->connectedBody = MakeRef(partner->GetComponent<RigidBody>());
             Steps(1);
             partner->GetComponent<RigidBody>()->SetVelocity({0.0f, 0.0f, 20.0f});
         },
         {true, true, true, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Floor();
        BuildRing({0.0f, 0.5f, 0.0f}, true);
        partner = &SphereBody("partner", {5.0f, 0.5f, 0.0f}, 0.5f, true);
        Steps(200);
        // A ring that is still awake would react anyway and prove nothing about waking.
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Body(i).IsSleeping()) << i;
        const glm::vec3 rest = chips[0]->transform.Position();
        c.change();
        Steps(25);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(chips[i]->GetComponent<FixedJoint>()->IsActing(), c.acting[i]) << i;
        // Both sides are booleans: a shift of up to 0.05 counts as settling, anything more as
        // having moved.
        EXPECT_EQ(glm::length(chips[0]->transform.Position() - rest) > 0.05f, c.ringMoves);
        if (c.ringMoves) {
            EXPECT_NEAR(glm::length(chips[1]->transform.Position() - chips[0]->transform.Position()), 0.0f, 0.05f)
                << "the ring holds together";
        }
        for (SceneObject* object : engine.Objects()) engine.Destroy(*object);
        // Destroyed objects are released at the end of the frame, so one step clears the place
        // before the next case builds there.
        Steps(1);
    }
}

TEST_F(FixedJointTest, BodiesHeldInsideEachOtherCollideOnceTheJointLetsGo) {
    Floor();
    SceneObject& a = SphereBody("a", {0.0f, 0.5f, 0.0f}, 0.5f, true);
    // The centres are 0.3 apart with radii of 0.5, so the balls overlap deeply and only the joint
    // keeps them from colliding.
    SceneObject& b = SphereBody("b", {0.3f, 0.5f, 0.0f}, 0.5f, true);
    auto& heard = a.AddComponent<ContactRecorder>();
    auto& joint = a.AddComponent<FixedJoint>();
    joint.connectedBody = MakeRef(b.GetComponent<RigidBody>());
    Steps(200);
    ASSERT_TRUE(a.GetComponent<RigidBody>()->IsSleeping());
    for (const Collision& collision : heard.collisions) EXPECT_NE(&collision.collider->Object(), &b);

    joint.connectedBody.Reset();
    // Wakes the sleeping ball but is far too slow to part the two: 0.01 for half a second is 0.005
    // units. The distance reached below has to come from the collision.
    a.GetComponent<RigidBody>()->SetVelocity({0.0f, 0.0f, 0.01f});
    Steps(25);
    EXPECT_FALSE(joint.IsActing());
    bool metB = false;
    // The list also holds the contact with the floor, so it is searched for b instead of counted.
    for (const Collision& collision : heard.collisions) metB |= &collision.collider->Object() == &b;
    EXPECT_TRUE(metB);
    EXPECT_GT(glm::length(b.transform.Position() - a.transform.Position()), 0.9f) << "pushed apart";
}

}  // namespace
}  // namespace arena::testing
