/*
 * Breaks a box into chips under real physics and checks where the chips end up. The blast tests
 * run a server alone, let the chips come to rest, push them as a missile would and expect all of
 * them to stay inside the walls. The other tests place chips beyond the limits by hand and expect
 * them to vanish from server and client, then probe the limits themselves. All peers get the same
 * floor and walls, built here from the arena's constants.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/world_templates.h"
#include "combat/player_bullet.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "rules/game_names.h"
#include "tests/platform/net/net_test_harness.h"
#include "world/box.h"
#include "world/out_of_arena_remover.h"

namespace arena {
namespace {

using net_testing::NetPeer;
using net_testing::StartHostWith;
using net_testing::StepAll;
using net_testing::StepUntil;

// A peer with physics, the game's world templates and the arena's floor and walls.
struct ArenaPeer : NetPeer {
    // Builds the arena from plain colliders, without loading a scene.
    ArenaPeer() {
        engine->AddSystem(std::make_unique<PhysicsWorld>(*engine));
        world = &WorldTemplates::Register(*engine);
        SceneObject& floor = engine->CreateObject("Floor");
        floor.transform.localScale = glm::vec3(2.0f * arena_geometry::kHalfSize, 1.0f, 2.0f * arena_geometry::kHalfSize);
        BoxCollider& ground = floor.AddComponent<BoxCollider>();
        // The object's scale stretches this to the full floor. It is 0.2 thick and centred at
        // -0.1, which puts its top exactly at height 0.
        ground.size = glm::vec3(1.0f, 0.2f, 1.0f);
        ground.center = glm::vec3(0.0f, -0.1f, 0.0f);
        const float thickness = arena_geometry::kWallThickness;
        // Half a thickness further out than the arena's edge, so that a wall's inner face lies on
        // the edge and its outer face one thickness beyond it.
        const float offset = arena_geometry::kHalfSize + 0.5f * thickness;
        // Longer than the floor by a thickness at each end, so that the walls overlap at the
        // corners and leave no gap for a chip.
        const float length = 2.0f * arena_geometry::kHalfSize + 2.0f * thickness;
        // The walls are centred at half this height, 0.6, so they stand on the floor and reach up
        // to 1.2.
        const float height = 1.2f;
        const struct {
            glm::vec3 position;
            glm::vec3 size;
        } walls[] = {{{0.0f, 0.5f * height, offset}, {length, height, thickness}},
                     {{0.0f, 0.5f * height, -offset}, {length, height, thickness}},
                     {{offset, 0.5f * height, 0.0f}, {thickness, height, length}},
                     {{-offset, 0.5f * height, 0.0f}, {thickness, height, length}}};
        for (const auto& wall : walls) {
            SceneObject& object = engine->CreateObject("Wall");
            object.tag = tags::kWall;
            object.transform.localPosition = wall.position;
            object.AddComponent<BoxCollider>().size = wall.size;
        }
    }

    // The tag alone is not enough to pick out chips, so an object counts only if it also carries
    // the component that removes it outside the arena.
    std::vector<SceneObject*> Chips() const {
        std::vector<SceneObject*> chips;
        for (SceneObject* object : engine->FindWithTag(tags::kBox1)) {
            if (object->GetComponent<OutOfArenaRemover>() != nullptr) chips.push_back(object);
        }
        return chips;
    }

    const WorldTemplates* world = nullptr;
};

// The missile's blast as the server applies it, with the missile's own strength and shift.
void Blast(ArenaPeer& server, const glm::vec3& centre) {
    // Created only to read the strength from its default values, so the test follows any change
    // made there.
    const PlayerBullet missile;
    for (SceneObject* chip : server.Chips()) {
        chip->GetComponent<RigidBody>()->ApplyBlastForce(missile._missileExplosionForce, centre,
                                                         missile._missileExplosionForce, PlayerBullet::kBlastUpward);
    }
}

// Where the box stands and where the missile goes off.
struct BlastCase {
    glm::vec3 box;
    glm::vec3 centre;
};

class ChipBlastTest : public ::testing::TestWithParam<BlastCase> {};

TEST_P(ChipBlastTest, AMissileSendsChipsAFewUnitsAndNeverOutOfTheArena) {
    ArenaPeer server;
    ASSERT_TRUE(server.runtime->StartServer());
    // glm takes w first, so this quaternion means no rotation.
    SceneObject& box = server.engine->CreateInstance(*server.world->box1, GetParam().box, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    box.GetComponent<ReplicatedObject>()->Spawn(true);
    // One second for the box to give way to its four chips and for these to settle before the
    // blast.
    StepAll({&server}, 50);
    ASSERT_EQ(server.Chips().size(), 4u);
    Blast(server, GetParam().centre);
    // Five seconds, enough for the chips to fly and come down, and for one that got out to be
    // removed.
    StepAll({&server}, 250);
    const std::vector<SceneObject*> chips = server.Chips();
    ASSERT_EQ(chips.size(), 4u) << "none left the arena to be removed";
    // The outer face of the walls, so a chip resting on top of a wall still counts as inside.
    constexpr float kInside = arena_geometry::kHalfSize + arena_geometry::kWallThickness;
    for (SceneObject* chip : chips) {
        const glm::vec3 at = chip->transform.Position();
        EXPECT_LE(std::abs(at.x), kInside) << at.x;
        EXPECT_LE(std::abs(at.z), kInside) << at.z;
        EXPECT_GT(at.y, -0.5f);
        // Measured on the floor plane from where the box stood; height is left out.
        EXPECT_LT(glm::distance(glm::vec2(at.x, at.z), glm::vec2(GetParam().box.x, GetParam().box.z)), 8.0f);
    }
}

// A box in the middle, one near the east wall and one near a corner. In the last two the blast
// comes from the inner side and drives the chips towards the walls, which is the hardest case for
// staying in.
INSTANTIATE_TEST_SUITE_P(Places, ChipBlastTest,
                         ::testing::Values(BlastCase{{0.0f, 0.0f, 0.0f}, {-2.5f, 0.3f, 0.0f}},
                                           BlastCase{{5.5f, 0.0f, 0.0f}, {3.0f, 0.3f, 0.0f}},
                                           BlastCase{{-5.5f, 0.0f, 5.5f}, {-3.5f, 0.3f, 3.5f}}));

TEST(OutOfArena, AChipPushedOutOfTheArenaOrBelowTheFloorIsDespawnedOnEveryPeer) {
    ArenaPeer server;
    ArenaPeer client;
    StartHostWith(server, {&client});
    SceneObject& box = server.engine->CreateInstance(*server.world->box1, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    box.GetComponent<ReplicatedObject>()->Spawn(true);
    ASSERT_TRUE(StepUntil({&server, &client}, [&] { return client.Chips().size() == 4; }));
    StepAll({&server, &client}, 10);
    std::vector<SceneObject*> chips = server.Chips();
    // The ids are read before the chips are moved, because the chips may be gone afterwards and
    // their pointers must not be used then.
    const NetworkObjectId over = chips[0]->GetComponent<ReplicatedObject>()->NetworkObjectId();
    const NetworkObjectId under = chips[1]->GetComponent<ReplicatedObject>()->NetworkObjectId();
    // One goes over the east wall, one through the floor.
    chips[0]->transform.SetPosition({arena_geometry::kHalfSize + 3.0f, 0.5f, 0.0f});
    chips[1]->transform.SetPosition({0.0f, -6.0f, 0.0f});
    // A removed chip has to be unknown to both runtimes, so both are asked for both ids.
    EXPECT_TRUE(StepUntil({&server, &client}, [&] {
        return server.runtime->FindSpawned(over) == nullptr && client.runtime->FindSpawned(over) == nullptr &&
               server.runtime->FindSpawned(under) == nullptr && client.runtime->FindSpawned(under) == nullptr;
    }));
    // Two of the four chips were moved; the other two must be left alone.
    EXPECT_EQ(server.Chips().size(), 2u);
    EXPECT_TRUE(StepUntil({&server, &client}, [&] { return client.Chips().size() == 2; }));
}

TEST(OutOfArena, TheLimitIsTwoUnitsBeyondTheWallsAndFiveBelowTheFloor) {
    constexpr float kWallOuterFace = arena_geometry::kHalfSize + arena_geometry::kWallThickness;
    // Each limit is probed 0.1 to either side. The negative z value covers the other axis and the
    // opposite wall.
    EXPECT_FALSE(OutOfArenaRemover::IsOutside({kWallOuterFace + 1.9f, 0.0f, 0.0f}));
    EXPECT_TRUE(OutOfArenaRemover::IsOutside({kWallOuterFace + 2.1f, 0.0f, 0.0f}));
    EXPECT_TRUE(OutOfArenaRemover::IsOutside({0.0f, 0.0f, -kWallOuterFace - 2.1f}));
    EXPECT_FALSE(OutOfArenaRemover::IsOutside({0.0f, -4.9f, 0.0f}));
    EXPECT_TRUE(OutOfArenaRemover::IsOutside({0.0f, -5.1f, 0.0f}));
}

}  // namespace
}  // namespace arena
