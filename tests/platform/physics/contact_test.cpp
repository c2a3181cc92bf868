/*
 * Checks which touches the physics world reports, to whom and how often. Objects are placed in a
 * scene with ContactRecorder components, the scene is stepped, and the recorded names or
 * collisions are compared. Overlaps that involve a trigger land in the triggers list and solid
 * hits in collisions; both sides are told, once per entry. Later tests change objects from inside
 * a handler, or switch colliders and layers, to see that the dispatch takes notice. The last test
 * builds its own engine, because there the physics world must come after the objects.
 */
#include <gtest/gtest.h>

#include "tests/platform/physics/physics_scene.h"

namespace arena::testing {
namespace {

using ContactTest = PhysicsScene;

TEST_F(ContactTest, TriggerEntryFiresOnceAndAgainOnlyAfterLeaving) {
    SceneObject& zone = StaticBox("zone", {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, true);
    auto& zoneLog = zone.AddComponent<ContactRecorder>();
    SceneObject& ball = SphereBody("ball", {-3.0f, 0.0f, 0.0f}, 0.25f);
    auto& ballLog = ball.AddComponent<ContactRecorder>();
    auto& body = *ball.GetComponent<RigidBody>();

    body.SetVelocity({2.0f, 0.0f, 0.0f});
    Steps(50);  // enters at x = -1.25, now at -1
    EXPECT_EQ(zoneLog.triggers, std::vector<std::string>{"ball"});
    EXPECT_EQ(ballLog.triggers, std::vector<std::string>{"zone"}) << "both sides are told";

    Steps(100);  // through, and out at the far side at x = 3
    EXPECT_EQ(zoneLog.triggers.size(), 1u);
    // Sent back from x = 3, the ball covers 2 units and ends at x = 1, over the zone's edge, which
    // makes a second entry.
    body.SetVelocity({-2.0f, 0.0f, 0.0f});
    Steps(50);  // back in
    EXPECT_EQ(zoneLog.triggers.size(), 2u);
    EXPECT_EQ(ballLog.triggers.size(), 2u);
    // A trigger overlap must not show up as a collision as well.
    EXPECT_TRUE(zoneLog.collisions.empty());
}

TEST_F(ContactTest, TriggerNeedsABodyOrController) {
    SceneObject& zone = StaticBox("zone", {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, true);
    auto& zoneLog = zone.AddComponent<ContactRecorder>();
    StaticBox("wall", {0.5f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    // Both boxes overlap the zone from the start, one solid and one a trigger, but neither has a
    // body, so no pair may be reported.
    StaticBox("other zone", {-0.5f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, true);
    Steps(5);
    EXPECT_TRUE(zoneLog.triggers.empty());

    // The last two arguments turn gravity off and make the collider a trigger, so the ball stays
    // in place and one body is enough for a report.
    SphereBody("projectile", {0.0f, 0.0f, 0.0f}, 0.1f, false, true);
    Steps(2);
    EXPECT_EQ(zoneLog.triggers, std::vector<std::string>{"projectile"}) << "a trigger body meets a trigger";
}

TEST_F(ContactTest, TriggerBodyReportsStaticSolidsAndPassesThrough) {
    StaticBox("wall", {3.0f, 0.0f, 0.0f}, {1.0f, 4.0f, 4.0f});
    SceneObject& projectile = SphereBody("projectile", {0.0f, 0.0f, 0.0f}, 0.1f, false, true);
    auto& log = projectile.AddComponent<ContactRecorder>();
    // A step covers 0.2 units and the wall is 1 unit thick, so the ball overlaps it in several
    // steps and cannot jump across between two of them.
    projectile.GetComponent<RigidBody>()->SetVelocity({10.0f, 0.0f, 0.0f});
    Steps(30);
    EXPECT_EQ(log.triggers, std::vector<std::string>{"wall"});
    // 30 steps are 0.6 s, and 10 * 0.6 = 6.0 is the full distance, so the wall did not slow it.
    EXPECT_NEAR(projectile.transform.Position().x, 6.0f, 1e-3f) << "triggers get no contact response";
}

TEST_F(ContactTest, SolidContactIsReportedOnceToBothSides) {
    SceneObject& floor = Floor();
    auto& floorLog = floor.AddComponent<ContactRecorder>();
    SceneObject& crate = Object("crate", {0.0f, 2.0f, 0.0f});
    crate.AddComponent<BoxCollider>();
    crate.AddComponent<RigidBody>();
    auto& crateLog = crate.AddComponent<ContactRecorder>();
    Steps(100);

    // Asserted rather than expected, because front() below is undefined on an empty list.
    ASSERT_EQ(crateLog.collisions.size(), 1u);
    ASSERT_EQ(floorLog.collisions.size(), 1u);
    const Collision& hit = crateLog.collisions.front();
    EXPECT_EQ(&hit.collider->Object(), &floor);
    EXPECT_EQ(hit.rigidBody, nullptr);
    // Each side gets the normal that points from the other object towards itself: up for the
    // crate, down for the floor.
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    // A free fall of 1.5 units ends at about 5.4 units per second, so this has to be the speed
    // before the impact was resolved.
    EXPECT_LT(hit.relativeVelocity.y, -3.0f) << "it fell about 1.5 units";
    const Collision& seen = floorLog.collisions.front();
    EXPECT_EQ(&seen.collider->Object(), &crate);
    EXPECT_EQ(seen.rigidBody, crate.GetComponent<RigidBody>());
    EXPECT_NEAR(seen.normal.y, -1.0f, 1e-3f);
    EXPECT_NEAR(crate.transform.Position().y, 0.5f, 0.02f);
    EXPECT_TRUE(crateLog.triggers.empty());
}

TEST_F(ContactTest, InactiveAndDisabledCollidersTouchNothing) {
    SceneObject& zone = StaticBox("zone", {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, true);
    auto& zoneLog = zone.AddComponent<ContactRecorder>();
    SceneObject& pooled = SphereBody("pooled", {0.0f, 0.0f, 0.0f}, 0.25f);
    // Switched off before the first step, so the world never gets to see it active inside the
    // zone.
    pooled.SetActive(false);
    SceneObject& switchedOff = SphereBody("switched off", {0.5f, 0.0f, 0.0f}, 0.25f);
    switchedOff.GetComponent<SphereCollider>()->enabled = false;
    Steps(5);
    EXPECT_TRUE(zoneLog.triggers.empty());

    // Neither object moves. Coming back while already inside counts as an entry, one for each of
    // the two.
    pooled.SetActive(true);
    switchedOff.GetComponent<SphereCollider>()->enabled = true;
    Steps(2);
    EXPECT_EQ(zoneLog.triggers.size(), 2u);
}

TEST_F(ContactTest, OnlyStartedActiveEnabledComponentsHearContacts) {
    SceneObject& zone = StaticBox("zone", {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, true);
    auto& listening = zone.AddComponent<ContactRecorder>();
    // Both recorders sit on the same object and differ only in the enabled flag, so the flag alone
    // explains the different results.
    auto& muted = zone.AddComponent<ContactRecorder>();
    muted.enabled = false;
    SphereBody("ball", {0.0f, 0.0f, 0.0f});
    Steps(2);
    EXPECT_EQ(listening.triggers.size(), 1u);
    EXPECT_TRUE(muted.triggers.empty());
}

TEST_F(ContactTest, DispatchSurvivesHandlersThatDestroyObjects) {
    // Two zones overlap one ball; the first zone to hear of it destroys the ball, so the
    // other zone and the ball's own later components hear nothing more.
    SceneObject& first = StaticBox("first", {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, true);
    SceneObject& second = StaticBox("second", {0.5f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, true);
    auto& firstLog = first.AddComponent<ContactRecorder>();
    auto& secondLog = second.AddComponent<ContactRecorder>();
    SceneObject& ball = SphereBody("ball", {0.25f, 0.0f, 0.0f}, 0.25f);
    // Counted outside the ball, which is released at the end of the frame that destroys it.
    int ballTriggers = 0;
    // This recorder dies with the ball, which is why its handler counts in a local variable
    // captured by reference.
    ball.AddComponent<ContactRecorder>().onTrigger = [&](Collider&) { ++ballTriggers; };
    int destroyed = 0;
    // Shared by both zones, so a second count would mean that the other zone was still told of a
    // destroyed ball.
    auto destroyBall = [&](Collider& other) {
        ++destroyed;
        engine.Destroy(other.Object());
    };
    firstLog.onTrigger = destroyBall;
    secondLog.onTrigger = destroyBall;

    Steps(1);
    EXPECT_EQ(destroyed, 1);
    // Summed because the order of the two pairs is not fixed: either zone may be the one that
    // hears of the ball.
    EXPECT_EQ(firstLog.triggers.size() + secondLog.triggers.size(), 1u);
    // The ball hears of at most the pair that destroyed it, if it came first in that pair.
    EXPECT_LE(ballTriggers, 1);
    // By now the ball has been released, and its leftover pair must not turn up in a later step
    // either.
    Steps(2);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ContactTest, HandlerThatDeactivatesItsOwnObjectStopsFurtherContacts) {
    // A pooled projectile goes back to its pool at its first hit.
    StaticBox("a", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    StaticBox("b", {0.3f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    // The ball spans x = 0.05 to 0.25, inside both boxes, so two pairs are waiting in the same
    // step.
    SceneObject& projectile = SphereBody("projectile", {0.15f, 0.0f, 0.0f}, 0.1f, false, true);
    auto& log = projectile.AddComponent<ContactRecorder>();
    // Takes effect at once: the pair with the other box, already found in this step, must be
    // dropped.
    log.onTrigger = [&](Collider&) { projectile.SetActive(false); };
    Steps(2);
    EXPECT_EQ(log.triggers.size(), 1u);
}

TEST_F(ContactTest, SolidBodyCarriesItsTriggerColliderAlong) {
    SceneObject& wall = StaticBox("wall", {5.0f, 0.0f, 0.0f}, {1.0f, 4.0f, 4.0f});
    auto& wallLog = wall.AddComponent<ContactRecorder>();
    SceneObject& probe = Object("probe", {0.0f, 0.0f, 0.0f});
    probe.AddComponent<BoxCollider>().size = glm::vec3(0.5f);
    // Two colliders share one body: a small solid box and a sensing sphere that reaches far beyond
    // it.
    auto& sense = probe.AddComponent<SphereCollider>();
    sense.radius = 2.0f;
    sense.isTrigger = true;
    auto& body = probe.AddComponent<RigidBody>();
    body.useGravity = false;
    auto& probeLog = probe.AddComponent<ContactRecorder>();
    body.SetVelocity({2.0f, 0.0f, 0.0f});
    Steps(70);  // the sphere reaches the wall at x = 2.5 (after 1.25 s), the box would at x = 4.25
    // The wall is solid and only the sphere is a trigger, yet both sides record this as a trigger
    // entry.
    EXPECT_EQ(probeLog.triggers, std::vector<std::string>{"wall"});
    EXPECT_EQ(wallLog.triggers, std::vector<std::string>{"probe"});
    EXPECT_TRUE(probeLog.collisions.empty());
    EXPECT_NEAR(body.Velocity().x, 2.0f, 1e-4f) << "the trigger part does not block";
    // The box touches after 4.25 / 2 = 2.125 s, about step 106 of the 120 run by now. Unblocked,
    // the probe would be at x = 4.8.
    Steps(50);
    EXPECT_EQ(probeLog.collisions.size(), 1u) << "the solid part does";
    EXPECT_LT(probe.transform.Position().x, 4.3f);
}

TEST_F(ContactTest, LayerMatrixKeepsLayersApart) {
    const int ghosts = engine.GetLayers().NameToLayer("Ghost");
    // The zone keeps the layer it was created with, so this pair of layers is the one that
    // decides.
    world.SetLayerCollision(ghosts, LayerTable::kDefault, false);
    SceneObject& zone = StaticBox("zone", {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, true);
    auto& zoneLog = zone.AddComponent<ContactRecorder>();
    SceneObject& ghost = SphereBody("ghost", {0.0f, 0.0f, 0.0f});
    ghost.layer = ghosts;
    Steps(2);
    EXPECT_TRUE(zoneLog.triggers.empty());
    // The ball has been inside all along; allowing the pair again makes the next step report it as
    // a new entry.
    world.SetLayerCollision(ghosts, LayerTable::kDefault, true);
    Steps(1);
    EXPECT_EQ(zoneLog.triggers.size(), 1u);
}

}  // namespace
}  // namespace arena::testing

namespace arena::testing {
namespace {

TEST(PhysicsWorldTest, TakesInComponentsMadeBeforeIt) {
    ManualEngine env;
    Engine& engine = *env.engine;
    SceneObject& zone = engine.CreateObject("zone");
    auto& trigger = zone.AddComponent<BoxCollider>();
    trigger.isTrigger = true;
    trigger.size = glm::vec3(2.0f);
    auto& log = zone.AddComponent<ContactRecorder>();
    SceneObject& ball = engine.CreateObject("ball");
    ball.AddComponent<SphereCollider>();
    ball.AddComponent<RigidBody>().useGravity = false;

    // Added last on purpose: the colliders and the body already exist and must be picked up. Both
    // objects are left at their default position, so they overlap and a single step is enough.
    engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
    env.Step(0.02);
    EXPECT_EQ(log.triggers, std::vector<std::string>{"ball"});
}

}  // namespace
}  // namespace arena::testing
