/*
 * Checks what ray casts and sphere overlaps report about colliders that are masked, moved,
 * rescaled, newly added or part of a compound body. Each test places shapes at round coordinates,
 * usually runs a step so that the world takes in the changes, then queries it and compares the
 * result with distances worked out from the box faces. Queries return collider components, and the
 * tests reach the object through them.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "tests/platform/physics/physics_scene.h"

namespace arena::testing {
namespace {

class QueryTest : public PhysicsScene {
protected:
    // This is a layer index, as stored in an object's layer field. Queries take a bit mask
    // instead, which the tests get from GetMask. The base fixture is constructed first, so the
    // engine is ready here.
    int box1 = engine.GetLayers().NameToLayer("Box1");

    static std::vector<std::string> Names(const std::vector<Collider*>& colliders) {
        std::vector<std::string> names;
        for (const Collider* collider : colliders) names.push_back(collider->Object().name);
        // Sorting makes the comparison independent of the order in which the world reports hits.
        // Duplicates are kept, so a collider reported twice would fail the test.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(QueryTest, SphereOverlapHonoursTheLayerMask) {
    // The box spans x from 0.5 to 1.5 and the chip's surface comes as close as x = -0.5, so a
    // query of radius 2 at the origin reaches both, while one of radius 0.4 stops 0.1 short of
    // them.
    StaticBox("tree", {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    SceneObject& chip = SphereBody("chip", {-1.0f, 0.0f, 0.0f});
    chip.layer = box1;
    StaticBox("far", {10.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}).layer = box1;
    SceneObject& prize = StaticBox("prize", {0.0f, 1.5f, 0.0f}, {0.5f, 0.5f, 0.5f}, true);
    Steps(1);

    const std::uint32_t box1Mask = engine.GetLayers().GetMask({"Box1"});
    EXPECT_EQ(Names(world.SphereOverlap({0.0f, 0.0f, 0.0f}, 2.0f)), (std::vector<std::string>{"chip", "prize", "tree"}));
    EXPECT_EQ(Names(world.SphereOverlap({0.0f, 0.0f, 0.0f}, 2.0f, box1Mask)), std::vector<std::string>{"chip"});
    // The last argument leaves out triggers, which drops the prize though its layer matches.
    EXPECT_EQ(Names(world.SphereOverlap({0.0f, 0.0f, 0.0f}, 2.0f, PhysicsWorld::kAllLayers, false)),
              (std::vector<std::string>{"chip", "tree"}));
    EXPECT_TRUE(world.SphereOverlap({0.0f, 0.0f, 0.0f}, 0.4f).empty()) << "touching counts, nearly touching does not";
    EXPECT_TRUE(world.SphereOverlap({0.0f, 0.0f, 0.0f}, 0.0f).empty());
    prize.SetActive(false);
    Steps(1);
    EXPECT_EQ(Names(world.SphereOverlap({0.0f, 0.0f, 0.0f}, 2.0f)), (std::vector<std::string>{"chip", "tree"}));
}

TEST_F(QueryTest, RayCastFindsTheNearestColliderOnTheMaskedLayers) {
    StaticBox("crate", {0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 1.0f});
    StaticBox("chip", {0.0f, 0.0f, 4.0f}, {1.0f, 1.0f, 1.0f}).layer = box1;
    Steps(1);

    // The direction has length 3 on purpose: the distance must still come out in world units. The
    // crate's near face is at 2 - 0.5 = 1.5, and its normal points back towards the ray's origin.
    const auto nearest = world.RayCast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 3.0f}, 10.0f);
    ASSERT_TRUE(nearest.has_value());
    EXPECT_EQ(nearest->collider->Object().name, "crate");
    EXPECT_NEAR(nearest->distance, 1.5f, 1e-4f);
    EXPECT_NEAR(nearest->point.z, 1.5f, 1e-4f);
    EXPECT_NEAR(nearest->normal.z, -1.0f, 1e-4f);

    // The crate still stands in front, but the mask makes the ray pass through it to the chip's
    // face at 4 - 0.5 = 3.5.
    const auto masked = world.RayCast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 10.0f, engine.GetLayers().GetMask({"Box1"}));
    ASSERT_TRUE(masked.has_value());
    EXPECT_EQ(masked->collider->Object().name, "chip");
    EXPECT_NEAR(masked->distance, 3.5f, 1e-4f);

    EXPECT_FALSE(world.RayCast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 1.0f).has_value()) << "too short";
    EXPECT_FALSE(world.RayCast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 10.0f).has_value());
}

TEST_F(QueryTest, QueriesSeeAStaticColliderMovedByHandAfterTheStep) {
    SceneObject& wall = StaticBox("wall", {0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 1.0f});
    Steps(1);
    wall.transform.SetPosition({5.0f, 0.0f, 2.0f});
    Steps(1);
    // The first ray would still hit a shape left at the old position; the second must find the
    // wall at the new one.
    EXPECT_FALSE(world.RayCast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 10.0f).has_value());
    const auto hit = world.RayCast({5.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 10.0f);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(&hit->collider->Object(), &wall);
}

TEST_F(QueryTest, AStaticColliderGivenABodyMovesWithItAndLeavesNothingBehind) {
    SceneObject& crate = StaticBox("crate", {0.0f, 0.0f, 5.0f}, glm::vec3(1.0f));
    Steps(1);
    auto& body = crate.AddComponent<RigidBody>();
    body.useGravity = false;
    Steps(1);
    body.SetVelocity({10.0f, 0.0f, 0.0f});
    // 25 steps of 0.02 s at 10 units per second carry the crate 5 units along x. Its collider
    // began as a static one, so the ray through the starting place would reveal a static copy that
    // stayed there.
    Steps(25);
    EXPECT_FALSE(world.RayCast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 10.0f).has_value());
    const auto hit = world.RayCast({5.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 10.0f);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(&hit->collider->Object(), &crate);
}

TEST_F(QueryTest, ScaleChangesTheShape) {
    SceneObject& crate = StaticBox("crate", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    // A box of size 1 scaled by 4 reaches from -2 to 2, so a ray from z = -5 travels 3. Scaled by
    // 0.5 it reaches from -0.25 to 0.25, and the ray travels 4.75.
    crate.transform.localScale = glm::vec3(4.0f);
    Steps(1);
    auto hit = world.RayCast({0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, 10.0f);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->distance, 3.0f, 1e-4f);
    crate.transform.localScale = glm::vec3(0.5f);
    Steps(1);
    hit = world.RayCast({0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, 10.0f);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->distance, 4.75f, 1e-4f);
}

TEST_F(QueryTest, NewCollidersAreFoundBeforeTheNextStep) {
    StaticBox("fresh", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    // No step runs between creating the box and this query, so the query itself has to take
    // account of new colliders.
    EXPECT_EQ(world.SphereOverlap({0.0f, 0.0f, 0.0f}, 1.0f).size(), 1u);
}

TEST_F(QueryTest, CompoundBodyReportsTheColliderThatWasHit) {
    SceneObject& pair = Object("pair", {0.0f, 0.0f, 0.0f});
    auto& left = pair.AddComponent<BoxCollider>();
    left.center = {-2.0f, 0.0f, 0.0f};
    auto& right = pair.AddComponent<SphereCollider>();
    right.center = {2.0f, 0.0f, 0.0f};
    pair.AddComponent<RigidBody>().useGravity = false;
    Steps(1);

    const auto hitLeft = world.RayCast({-2.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10.0f);
    const auto hitRight = world.RayCast({2.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10.0f);
    ASSERT_TRUE(hitLeft && hitRight);
    // Both shapes belong to one body, so comparing objects could not tell them apart; the
    // collider's address can.
    EXPECT_EQ(hitLeft->collider, &left);
    EXPECT_EQ(hitRight->collider, &right);
    const auto overlap = world.SphereOverlap({2.0f, 0.0f, 0.0f}, 0.2f);
    ASSERT_EQ(overlap.size(), 1u);
    EXPECT_EQ(overlap.front(), &right);
}

}  // namespace
}  // namespace arena::testing
