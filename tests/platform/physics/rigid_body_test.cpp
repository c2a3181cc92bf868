/*
 * Checks how rigid bodies respond to velocities, forces, blasts, gravity, sleep, parenting and
 * being switched off or destroyed. Tests usually create a ball high above the ground or on a floor
 * slab, step once so that it is being simulated, disturb it, step again and compare its velocity
 * or position with a hand calculation. Forces are gathered until the next step and spent there, so
 * the order of ApplyForce and Steps matters throughout. Tests that loop over cases destroy their
 * objects before the next case, because the cases reuse the same place.
 */
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/physics/physics_scene.h"

namespace arena::testing {
namespace {

using RigidBodyTest = PhysicsScene;

TEST_F(RigidBodyTest, PushedBodyKeepsItsSpeedOrDecaysByDrag) {
    struct Case {
        float drag;
        float expectedSpeed;  // after one second at 3 units per second
    };
    // Drag is expected to decay speed exponentially: with drag 1, 3 units per second become 3 / e,
    // about 1.104, after 50 steps. The tolerance is tight enough to tell this from scaling by 1 -
    // drag * dt on each step, which would give about 1.093.
    for (const Case c : {Case{0.0f, 3.0f}, Case{1.0f, 3.0f * std::exp(-1.0f)}, Case{2.0f, 3.0f * std::exp(-2.0f)}}) {
        SceneObject& ball = SphereBody("ball", {0.0f, 10.0f, 0.0f});
        auto& body = *ball.GetComponent<RigidBody>();
        body.drag = c.drag;
        body.SetVelocity({3.0f, 0.0f, 0.0f});
        Steps(50);
        EXPECT_NEAR(glm::length(body.Velocity()), c.expectedSpeed, 1e-3f) << "drag " << c.drag;
        engine.Destroy(ball);
    }
}

TEST_F(RigidBodyTest, UndampedBodyCoversSpeedTimesTime) {
    SceneObject& ball = SphereBody("ball", {0.0f, 10.0f, 0.0f});
    ball.GetComponent<RigidBody>()->SetVelocity({3.0f, 0.0f, -1.0f});
    Steps(25);
    // 25 steps make half a second, so 3 units per second cover 1.5 and -1 covers -0.5.
    EXPECT_NEAR(ball.transform.Position().x, 1.5f, 1e-4f);
    EXPECT_NEAR(ball.transform.Position().z, -0.5f, 1e-4f);
}

TEST_F(RigidBodyTest, ContinuousForceActsOverOneStep) {
    SceneObject& ball = SphereBody("ball", {0.0f, 10.0f, 0.0f});
    auto& body = *ball.GetComponent<RigidBody>();
    // A mass other than 1 shows that the force is divided by it: 10 / 2 * 0.02 = 0.1.
    body.mass = 2.0f;
    Steps(1);
    body.ApplyForce({10.0f, 0.0f, 0.0f});
    Steps(1);
    // F / m * dt: the push is the same whatever else happens in the frame.
    EXPECT_NEAR(body.Velocity().x, 10.0f / 2.0f * kStep, 1e-5f);
    Steps(3);
    EXPECT_NEAR(body.Velocity().x, 0.1f, 1e-5f) << "a force lasts one step only";
    for (int i = 0; i < 10; ++i) {
        body.ApplyForce({10.0f, 0.0f, 0.0f});
        Steps(1);
    }
    // The loop applies the force anew before each of ten steps, each adding 0.1, so the speed
    // grows from 0.1 to 1.1.
    EXPECT_NEAR(body.Velocity().x, 0.1f + 10.0f * 0.1f, 1e-4f);
}

TEST_F(RigidBodyTest, ContinuousForceScalesWithTheStepLength) {
    SceneObject& ball = SphereBody("ball", {0.0f, 10.0f, 0.0f});
    auto& body = *ball.GetComponent<RigidBody>();
    Steps(1);
    for (const float step : {0.01f, 0.02f, 0.04f}) {
        // Clearing the velocity keeps the push of one step length from carrying over into the next
        // measurement.
        body.SetVelocity(glm::vec3(0.0f));
        body.ApplyForce({0.0f, 0.0f, 3.0f});
        // The world is stepped directly because the engine's frames use the fixed 20 ms step. The
        // expected speeds are 0.03, 0.06 and 0.12.
        world.FixedStep(step);
        EXPECT_NEAR(body.Velocity().z, 3.0f * step, 1e-6f) << step;
    }
}

TEST_F(RigidBodyTest, ForcesAddUpUntilTheStep) {
    SceneObject& ball = SphereBody("ball", {0.0f, 10.0f, 0.0f});
    auto& body = *ball.GetComponent<RigidBody>();
    Steps(1);
    body.ApplyForce({5.0f, 0.0f, 0.0f});
    body.ApplyForce({5.0f, 0.0f, 2.0f});
    Steps(1);
    // The two calls sum to 10 along x, giving 10 * 0.02 = 0.2, rather than the later call
    // replacing the earlier.
    EXPECT_NEAR(body.Velocity().x, 10.0f * kStep, 1e-5f);
    EXPECT_NEAR(body.Velocity().z, 2.0f * kStep, 1e-5f);
}

// Strength falls off as 1 - distance / radius and then acts like a force over one step. At
// distance 2 of 4 that is 100 * 0.5 * 0.02 = 2 / 2 = 1 unit per second; at distance 1 it is 100 *
// 0.75 * 0.02 = 1.5.
TEST_F(RigidBodyTest, BlastPushesAwayWithLinearFalloff) {
    const glm::vec3 centre(0.0f, 5.0f, 0.0f);
    constexpr float kStrength = 100.0f;
    constexpr float kRadius = 4.0f;
    struct Case {
        glm::vec3 position;
        float upwardShift;
        glm::vec3 expectedVelocity;
    };
    const Case cases[] = {
        // Inside: half way out, half strength, straight away from the centre.
        {{2.0f, 5.0f, 0.0f}, 0.0f, {kStrength * 0.5f * kStep, 0.0f, 0.0f}},
        {{0.0f, 5.0f, -1.0f}, 0.0f, {0.0f, 0.0f, -kStrength * 0.75f * kStep}},
        // At and beyond the radius nothing moves.
        {{4.0f, 5.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 0.0f}},
        {{0.0f, 5.0f, 6.0f}, 0.0f, {0.0f, 0.0f, 0.0f}},
        // The upward shift moves the centre down by 2, so a body level with it is lifted along
        // (2, 2, 0) normalised; the fall-off still uses the true centre.
        {{2.0f, 5.0f, 0.0f}, 2.0f,
         {kStrength * 0.5f * kStep * 0.70710678f, kStrength * 0.5f * kStep * 0.70710678f, 0.0f}},
    };
    for (const Case& c : cases) {
        // The ball has a radius of 0.25, so in the case at distance 4 its near side lies inside
        // the blast. That case still expects no motion, which means the distance is measured to
        // the body's centre and not to its surface.
        SceneObject& ball = SphereBody("ball", c.position, 0.25f);
        auto& body = *ball.GetComponent<RigidBody>();
        Steps(1);
        body.ApplyBlastForce(kStrength, centre, kRadius, c.upwardShift);
        Steps(1);
        EXPECT_NEAR(body.Velocity().x, c.expectedVelocity.x, 1e-4f);
        EXPECT_NEAR(body.Velocity().y, c.expectedVelocity.y, 1e-4f);
        EXPECT_NEAR(body.Velocity().z, c.expectedVelocity.z, 1e-4f);
        engine.Destroy(ball);
    }
}

TEST_F(RigidBodyTest, GravityPullsOnlyBodiesThatUseIt) {
    SceneObject& falling = SphereBody("falling", {0.0f, 10.0f, 0.0f}, 0.5f, true);
    SceneObject& floating = SphereBody("floating", {5.0f, 10.0f, 0.0f}, 0.5f, false);
    Steps(50);
    // Fifty steps make one second, so the speed equals the gravitational acceleration. The ball
    // drops about 5 units in that time.
    EXPECT_NEAR(falling.GetComponent<RigidBody>()->Velocity().y, -9.81f, 1e-3f);
    EXPECT_FLOAT_EQ(floating.transform.Position().y, 10.0f);
}

TEST_F(RigidBodyTest, BodyRestsOnTheFloor) {
    Floor();
    SceneObject& ball = SphereBody("ball", {0.0f, 3.0f, 0.0f}, 0.5f, true);
    // Three seconds cover the fall of 2.5 units, which takes about 0.7 s, and leave the rest for
    // the ball to settle and fall asleep.
    Steps(150);
    EXPECT_NEAR(ball.transform.Position().y, 0.5f, 0.02f);
    EXPECT_TRUE(ball.GetComponent<RigidBody>()->IsSleeping());
}

// Once everything is asleep, steps leave the world be; each way of disturbing it must still
// move the resting ball or tell of a new contact, as in a world that never rested.
TEST_F(RigidBodyTest, AWorldAtRestAnswersEveryDisturbance) {
    struct Case {
        const char* what;
        std::function<void(SceneObject&)> disturb;
        // A dropped body may or may not shove the ball from its place, so that case leaves this
        // unset and only the contact is checked.
        std::optional<bool> moves;  // the ball leaves its resting place (unset: either may happen)
        bool hearsContact;          // the ball is told of a contact that began
    };
    // The upward disturbances are large enough to be plain: a speed of 3 lifts the ball about
    // 0.46, and a force of 200 over one step gives a unit mass about 4 units per second. Switching
    // the object off and on leaves the ball where it was, yet its contact with the floor counts as
    // a new one.
    const std::vector<Case> cases = {
        {"velocity set", [](SceneObject& ball) { ball.GetComponent<RigidBody>()->SetVelocity({0.0f, 3.0f, 0.0f}); },
         true, true},
        {"force applied", [](SceneObject& ball) { ball.GetComponent<RigidBody>()->ApplyForce({0.0f, 200.0f, 0.0f}); },
         true, true},
        {"lifted by hand", [](SceneObject& ball) { ball.transform.SetPosition({0.0f, 2.0f, 0.0f}); },
         true, true},
        {"object switched off and on",
         [this](SceneObject& ball) {
             ball.SetActive(false);
             Steps(1);
             ball.SetActive(true);
         },
         false, true},
        {"another body dropped on it",
         [this](SceneObject&) { SphereBody("dropped", {0.2f, 2.5f, 0.0f}, 0.5f, true); },
         std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Floor();
        SceneObject& ball = SphereBody("ball", {0.0f, 3.0f, 0.0f}, 0.5f, true);
        auto& log = ball.AddComponent<ContactRecorder>();
        Steps(200);
        // Without this the case would prove nothing, since a ball that is still awake reacts
        // anyway.
        ASSERT_TRUE(ball.GetComponent<RigidBody>()->IsSleeping());
        const glm::vec3 rest = ball.transform.Position();
        // Landing has already logged contacts, so a new one shows as growth beyond this count.
        const std::size_t contacts = log.collisions.size();
        c.disturb(ball);
        float farthest = 0.0f;
        for (int i = 0; i < 100; ++i) {
            Steps(1);
            // The greatest distance is kept because the ball can be back at rest by the end:
            // thrown up at 3 units per second it lands after about 0.6 s, while the loop runs for
            // 2 s.
            farthest = std::max(farthest, glm::length(ball.transform.Position() - rest));
        }
        if (c.moves) {
            EXPECT_EQ(farthest > 0.05f, *c.moves) << farthest;
        }
        EXPECT_EQ(log.collisions.size() > contacts, c.hearsContact);
        // The floor and any dropped body go too, so the next case builds its scene from nothing.
        for (SceneObject* object : engine.Objects()) engine.Destroy(*object);
        Steps(1);
    }
}

TEST_F(RigidBodyTest, KinematicBodyIgnoresGravityAndForcesAndFollowsItsParent) {
    SceneObject& carrier = Object("carrier", {0.0f, 0.0f, 0.0f});
    SceneObject& carried = SphereBody("carried", {0.0f, 3.0f, 0.0f}, 0.5f, true);
    auto& body = *carried.GetComponent<RigidBody>();
    body.isKinematic = true;
    carried.transform.SetParent(&carrier.transform);
    Steps(1);
    body.ApplyForce({100.0f, 0.0f, 0.0f});
    Steps(10);
    // The comparison is exact: neither gravity nor the force may shift the carried object even
    // slightly.
    EXPECT_EQ(carried.transform.Position(), glm::vec3(0.0f, 3.0f, 0.0f));

    carrier.transform.SetPosition({4.0f, 0.0f, 0.0f});
    Steps(1);
    // Only the parent was moved, so the body has to take its place from the object's world
    // position.
    EXPECT_NEAR(body.WorldCenterOfMass().x, 4.0f, 1e-5f);
    // Bullet derives the kinematic velocity from the move: 4 units in one step.
    EXPECT_NEAR(body.Velocity().x, 4.0f / kStep, 1e-2f);
    // The ray checks that the collision shape moved along with the body, not just the reported
    // centre.
    const auto hit = world.RayCast({4.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 20.0f);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(&hit->collider->Object(), &carried);
}

TEST_F(RigidBodyTest, MovingABodyByHandTeleportsItAndKeepsItsVelocity) {
    SceneObject& ball = SphereBody("ball", {0.0f, 10.0f, 0.0f});
    auto& body = *ball.GetComponent<RigidBody>();
    body.SetVelocity({1.0f, 0.0f, 0.0f});
    Steps(5);
    ball.transform.SetPosition({20.0f, 10.0f, 0.0f});
    Steps(5);
    // The jump replaces the 0.1 units covered earlier, and five more steps at speed 1 add 0.1,
    // giving 20.1. Unlike a kinematic body, the ball must not gain velocity from the jump itself.
    EXPECT_NEAR(ball.transform.Position().x, 20.0f + 5.0f * kStep, 1e-4f);
    EXPECT_NEAR(body.Velocity().x, 1.0f, 1e-5f);
}

TEST_F(RigidBodyTest, FrozenRotationKeepsAPushedCapsuleUpright) {
    Floor();
    for (const bool frozen : {false, true}) {
        // The two capsules start 20 units apart and travel at most about 3.6 units in 30 steps, so
        // they can't meet.
        SceneObject& capsule = Object(frozen ? "frozen" : "free", {frozen ? 10.0f : -10.0f, 1.0f, 0.0f});
        capsule.AddComponent<CapsuleCollider>();
        auto& body = capsule.AddComponent<RigidBody>();
        // Movement along x tips a capsule about z. Locking x and z leaves turning about the
        // upright axis free.
        body.freezeRotationX = frozen;
        body.freezeRotationZ = frozen;
        Steps(10);
        body.SetVelocity({6.0f, 0.0f, 0.0f});
        Steps(30);
        // The y part of the unit up vector is the cosine of the tilt. Rounding can push it just
        // past 1, where acos gives NaN, so it is clamped first.
        const float tilt = glm::degrees(std::acos(std::clamp(capsule.transform.Up().y, -1.0f, 1.0f)));
        if (frozen) {
            EXPECT_LT(tilt, 0.01f);
        } else {
            EXPECT_GT(tilt, 5.0f) << "floor friction tips a free capsule";
        }
    }
}

TEST_F(RigidBodyTest, InactiveBodyLeavesTheWorldAndComesBackWhereItsObjectIs) {
    Floor();
    SceneObject& ball = SphereBody("ball", {0.0f, 0.5f, 0.0f}, 0.5f, true);
    Steps(5);
    ball.SetActive(false);
    Steps(1);
    EXPECT_FALSE(ball.GetComponent<RigidBody>()->InWorld());
    // The probe reaches down to y = -0.1 and so touches the floor slab, which accounts for the one
    // hit.
    EXPECT_EQ(world.SphereOverlap({0.0f, 0.5f, 0.0f}, 0.6f).size(), 1u) << "only the floor is left";
    ball.transform.SetPosition({3.0f, 0.5f, 0.0f});
    Steps(20);
    EXPECT_EQ(ball.transform.Position(), glm::vec3(3.0f, 0.5f, 0.0f)) << "nothing moves it while inactive";
    ball.SetActive(true);
    Steps(1);
    EXPECT_TRUE(ball.GetComponent<RigidBody>()->InWorld());
    // The body must rejoin at x = 3, where the object was put meanwhile, and not at x = 0, where
    // it left the world.
    EXPECT_NEAR(ball.GetComponent<RigidBody>()->WorldCenterOfMass().x, 3.0f, 1e-4f);
}

// A body comes back with what changed while its object was inactive: its collider's size and
// flag as they are then, and no push from a force applied while it was out of the world.
TEST_F(RigidBodyTest, ABodyComesBackWithWhatChangedWhileItWasOut) {
    struct Case {
        const char* what;
        std::function<void(SceneObject&)> change;
        // The probe has radius 0.1 and covers x from 1.1 to 1.3, outside the usual radius of 0.5
        // but inside the grown one of 1.5.
        bool reachesFar;  // the collider touches a probe 1.2 from its centre
        bool solid;       // the collider touches a probe at its centre
    };
    const std::vector<Case> cases = {
        {"nothing", [](SceneObject&) {}, false, true},
        {"radius grown", [](SceneObject& ball) { ball.GetComponent<SphereCollider>()->radius = 1.5f; }, true, true},
        {"collider disabled", [](SceneObject& ball) { ball.GetComponent<SphereCollider>()->enabled = false; }, false,
         false},
        {"force applied", [](SceneObject& ball) { ball.GetComponent<RigidBody>()->ApplyForce({50.0f, 0.0f, 0.0f}); },
         false, true},
    };
    for (const Case& c : cases) {
        SceneObject& ball = SphereBody(c.what, {0.0f, 0.0f, 0.0f});
        Steps(2);
        ball.SetActive(false);
        Steps(3);
        c.change(ball);
        // The change is made while the object is inactive and stays through two more steps, so it
        // has to survive until the body returns.
        Steps(2);
        ball.SetActive(true);
        Steps(1);
        RigidBody& body = *ball.GetComponent<RigidBody>();
        EXPECT_TRUE(body.InWorld()) << c.what;
        EXPECT_EQ(world.SphereOverlap({1.2f, 0.0f, 0.0f}, 0.1f).size(), c.reachesFar ? 1u : 0u) << c.what;
        EXPECT_EQ(world.SphereOverlap({0.0f, 0.0f, 0.0f}, 0.1f).size(), c.solid ? 1u : 0u) << c.what;
        // Exactly zero is expected: a stored force of 50 would show up as 1 unit per second after
        // the single step.
        EXPECT_EQ(body.Velocity(), glm::vec3(0.0f)) << c.what;
        engine.Destroy(ball);
        Steps(1);
    }
}

TEST_F(RigidBodyTest, DestroyedBodyLeavesTheWorldAtOnce) {
    SceneObject& ball = SphereBody("ball", {0.0f, 0.0f, 0.0f});
    Steps(1);
    ASSERT_EQ(world.SphereOverlap({0.0f, 0.0f, 0.0f}, 0.1f).size(), 1u);
    engine.Destroy(ball);
    // No step runs before this query, so removal can't wait for the next one. The later steps then
    // run on a world that has lost the body.
    EXPECT_TRUE(world.SphereOverlap({0.0f, 0.0f, 0.0f}, 0.1f).empty());
    Steps(2);
}

TEST_F(RigidBodyTest, CentreOfMassIsTheColliderCentre) {
    SceneObject& chip = Object("chip", {1.0f, 5.0f, 0.0f});
    auto& box = chip.AddComponent<BoxCollider>();
    box.size = glm::vec3(0.5f);
    box.center = {0.25f, 0.0f, 0.25f};
    chip.AddComponent<RigidBody>().useGravity = false;
    Steps(1);
    const glm::vec3 centre = chip.GetComponent<RigidBody>()->WorldCenterOfMass();
    EXPECT_NEAR(centre.x, 1.25f, 1e-5f);
    EXPECT_NEAR(centre.z, 0.25f, 1e-5f);
    // The box's offset moves the centre of mass to 1 + 0.25 = 1.25, but the object's own position
    // must stay at its origin. Writing the centre of mass back to the transform would shift the
    // object.
    EXPECT_EQ(chip.transform.Position(), glm::vec3(1.0f, 5.0f, 0.0f));
}

}  // namespace
}  // namespace arena::testing
