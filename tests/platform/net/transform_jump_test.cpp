/*
 * Moves, scales and places replicated objects on the peer that owns them, then steps the peers
 * together and reads the copies the others show. The tests cover what interpolation must not
 * smear: a teleport has to appear as one jump, and a peer that joins late has to start from the
 * current scale and position. Each late join comes after the change has settled, so the newcomer
 * cannot have watched it happen.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net_test_harness.h"

namespace arena {
namespace {

using net_testing::kCubeTemplate;
using net_testing::NetPeer;
using net_testing::StartHostWith;
using net_testing::StepAll;
using net_testing::StepUntil;

class TransformJumpTest : public net_testing::HostAndTwoClients {};

TEST_F(TransformJumpTest, ASpawnPlacementOfAMovingCharacterIsSeenAsOneJumpByTheOtherPeers) {
    Transform& walker = first.runtime->GetPlayerObject(1)->GetTransform();
    const Transform* copies[] = {&host.runtime->GetPlayerObject(1)->GetTransform(),
                                 &second.runtime->GetPlayerObject(1)->GetTransform()};
    for (int frame = 0; frame < 30; ++frame) {
        walker.SetPosition(walker.Position() + glm::vec3(0.05f, 0.0f, 0.0f));
        StepAll({&host, &first, &second});
    }
    // Copies play behind their owner. These frames let them come to rest, so that one point, about
    // (1.5, 0, 0), is the old place for every peer; a copy still trailing would fail the checks
    // below.
    StepAll({&host, &first, &second}, 20);
    const glm::vec3 before = walker.Position();
    const glm::vec3 placed(-5.0f, 0.0f, 6.0f);
    walker.Teleport(placed, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    for (const Transform* copy : copies) ASSERT_LT(glm::distance(copy->Position(), before), 0.01f);
    // Latched for each copy: 0 is the host's, 1 the second client's.
    bool arrived[2] = {false, false};
    for (int frame = 0; frame < 40; ++frame) {
        StepAll({&host, &first, &second});
        for (int i = 0; i < 2; ++i) {
            const glm::vec3 at = copies[i]->Position();
            const bool there = glm::distance(at, placed) < 0.01f;
            // Every frame shows it where it stood or where it was placed: nothing in between.
            EXPECT_TRUE(there || glm::distance(at, before) < 0.01f) << "peer " << i << " frame " << frame;
            // Once there, it stays: no glide back and forth.
            EXPECT_TRUE(there || !arrived[i]) << "peer " << i << " frame " << frame;
            // Set after the checks, so the frame of arrival passes; a later frame back at the old
            // place then fails the second check though it passes the first.
            arrived[i] = arrived[i] || there;
        }
    }
    // A copy that never left the old place would pass every check in the loop.
    EXPECT_TRUE(arrived[0]);
    EXPECT_TRUE(arrived[1]);
}

TEST_F(TransformJumpTest, AScaleTheServerGivesAnObjectReachesEveryCopyAndALateJoiner) {
    SceneObject& enemy = host.engine->CreateInstance(*host.Templates().Find(kCubeTemplate));
    ReplicatedObject& replicated = *enemy.GetComponent<ReplicatedObject>();
    replicated.Spawn(true);
    ASSERT_TRUE(StepUntil({&host, &first, &second}, [&] { return first.runtime->FindSpawned(replicated.NetworkObjectId()); }));
    // Changed after the spawn has reached the first client, so the scale must travel as an update
    // to an existing copy.
    enemy.transform.localScale = glm::vec3(1.5f);
    const Transform& seen = first.runtime->FindSpawned(replicated.NetworkObjectId())->GetTransform();
    EXPECT_TRUE(StepUntil({&host, &first, &second}, [&] { return seen.localScale == glm::vec3(1.5f); }));

    NetPeer late;
    late.transport->SetConnectionData("127.0.0.1", host.transport->BoundPort());
    ASSERT_TRUE(late.runtime->StartClient());
    ASSERT_TRUE(StepUntil({&host, &first, &second, &late},
                          [&] { return late.runtime->FindSpawned(replicated.NetworkObjectId()) != nullptr; }));
    EXPECT_EQ(late.runtime->FindSpawned(replicated.NetworkObjectId())->GetTransform().localScale, glm::vec3(1.5f));
}

TEST_F(TransformJumpTest, ALateJoinerSeesStandingObjectsWhereTheyStandFromItsFirstFrame) {
    // Client 1's character and a server object stand away from where they were made.
    Transform& walker = first.runtime->GetPlayerObject(1)->GetTransform();
    walker.SetPosition({3.0f, 0.0f, -2.0f});
    SceneObject& crate = host.engine->CreateInstance(*host.Templates().Find(kCubeTemplate));
    ReplicatedObject& replicated = *crate.GetComponent<ReplicatedObject>();
    replicated.Spawn(true);
    // Moved only after spawning, so its place differs from the one it was spawned at.
    crate.transform.SetPosition({-4.0f, 0.0f, 1.0f});
    StepAll({&host, &first, &second}, 100);

    NetPeer late;
    late.transport->SetConnectionData("127.0.0.1", host.transport->BoundPort());
    ASSERT_TRUE(late.runtime->StartClient());
    ASSERT_TRUE(StepUntil({&host, &first, &second, &late},
                          [&] { return late.runtime->FindSpawned(replicated.NetworkObjectId()) != nullptr; }));
    // No step runs after the wait ends, so a copy gliding in from elsewhere would be caught here.
    // The wait names only the crate, yet the character must have arrived by then too. Whole units
    // lie on the quantisation grid, which allows exact comparison.
    EXPECT_EQ(late.runtime->GetPlayerObject(1)->GetTransform().Position(), glm::vec3(3.0f, 0.0f, -2.0f));
    EXPECT_EQ(late.runtime->FindSpawned(replicated.NetworkObjectId())->GetTransform().Position(),
              glm::vec3(-4.0f, 0.0f, 1.0f));
}

}  // namespace
}  // namespace arena
