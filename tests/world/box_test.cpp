/*
 * Checks world objects on a connected host and client: how a box makes its chips, who may push a
 * chip, and what a crystal's template carries. The fixture starts both peers and waits for their
 * characters, after which tests spawn on the host and step both engines until the client has its
 * copies. Most checks then compare the host's object with the client's copy, found by network id.
 * A separate test of Tree needs only one engine and no network.
 */
#include <gtest/gtest.h>

#include "platform/core/euler.h"
#include "platform/net/net_protocol.h"
#include "platform/physics/fixed_joint.h"
#include "platform/render/animator.h"
#include "tests/platform/core/manual_engine.h"
#include "tests/world/world_peer.h"
#include "world/crystal.h"
#include "world/tree.h"
#include "world/world_calls.h"

namespace arena {
namespace {

using net_testing::StartHostWith;
using net_testing::StepAll;
using net_testing::StepUntil;
using testing::ManualEngine;
using world_testing::kBoxTemplate;
using world_testing::kChipNames;
using world_testing::WorldPeer;

// Compared with the peers' log lines, so the text must match what the ownership check logs.
constexpr const char* kOwnershipLine = "Only the owner can invoke a ServerRpc that requires ownership!";
constexpr const char* kCrystalTemplate = "Crystal1";

// A host and a client, connected, each with its two characters.
class WorldObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both peers register the template before they connect, so the crystal test can find the
        // same component values on each side.
        for (WorldPeer* peer : {&host, &client}) {
            peer->Templates().Register(Template(kCrystalTemplate, [](SceneObject& object) {
                object.tag = "Crystal";
                object.AddComponent<ReplicatedObject>();
                object.AddComponent<Crystal>().type = 1;
            }));
        }
        StartHostWith(host, {&client});
        // Two objects are the characters, and they stay part of each later count.
        ASSERT_TRUE(Settle(2));
    }

    // Steps both peers until each has exactly this many spawned objects in total, and returns the
    // outcome of StepUntil for the caller to assert.
    bool Settle(std::size_t spawned) {
        return StepUntil({&host, &client}, [&] {
            return host.runtime->SpawnedObjects().size() == spawned && client.runtime->SpawnedObjects().size() == spawned;
        });
    }
    std::size_t Errors() const { return host.ErrorCount() + client.ErrorCount(); }

    WorldPeer host;
    WorldPeer client;
};

TEST_F(WorldObjectsTest, ServerSpawnsFourChipsInOrderAtTheBoxJoinedInARing) {
    const glm::vec3 at(2.0f, 0.5f, 3.0f);
    const glm::quat turn = QuatFromEuler({0.0f, 90.0f, 0.0f});
    ReplicatedObject& spawned = host.Spawn(kBoxTemplate, at, turn);
    // No step has run yet: the chips, their places and their joints must all be there when Spawn
    // returns.
    Box& box = *spawned.Object().GetComponent<Box>();

    ASSERT_EQ(box.m_GoList.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SceneObject& chip = *box.m_GoList[i].Get();
        SCOPED_TRACE(chip.name);
        EXPECT_EQ(chip.name, kChipNames[i] + "(Clone)");
        EXPECT_EQ(chip.transform.Position(), at);
        EXPECT_EQ(chip.transform.Rotation(), turn);
        auto& replicated = *chip.GetComponent<ReplicatedObject>();
        EXPECT_TRUE(replicated.IsSpawned());
        EXPECT_TRUE(replicated.destroyWithScene);
        EXPECT_EQ(chip.GetComponent<Breakable>()->_parnet.Get(), &spawned.Object());
        EXPECT_EQ(chip.GetComponent<Breakable>()->rg.Get(), chip.GetComponent<RigidBody>());
        auto* joint = chip.GetComponent<FixedJoint>();
        ASSERT_NE(joint, nullptr);
        // The remainder closes the ring: chip 3 is joined to (3 + 1) % 4 = 0.
        EXPECT_EQ(joint->connectedBody.Get(), box.m_GoList[(i + 1) % 4]->GetComponent<RigidBody>())
            << "0->1->2->3->0";
    }

    // Two characters, the box and four chips make 7. The joints are checked for acting only after
    // this stepping.
    ASSERT_TRUE(Settle(7));
    for (const Ref<SceneObject>& chip : box.m_GoList) EXPECT_TRUE(chip->GetComponent<FixedJoint>()->IsActing());

    Box& replica = *client.CopyOf<Box>(spawned.NetworkObjectId());
    // The client gets the chips as separate network objects. The list, the link to the box and the
    // joints exist only on the host's side, so the copies must come without them.
    EXPECT_TRUE(replica.m_GoList.empty());
    for (const Ref<SceneObject>& chip : box.m_GoList) {
        const NetworkObjectId id = chip->GetComponent<ReplicatedObject>()->NetworkObjectId();
        Breakable* copy = client.CopyOf<Breakable>(id);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->_parnet.Get(), nullptr);
        EXPECT_EQ(copy->Object().GetComponent<FixedJoint>(), nullptr);
        EXPECT_EQ(copy->Object().tag, "Box1");
        EXPECT_NEAR(glm::length(copy->GetTransform().Position() - at), 0.0f, 1e-5f);
    }
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(WorldObjectsTest, APushSetsTheChipsVelocity) {
    ReplicatedObject& chip = host.Spawn(kChipNames[0], {0.0f, 5.0f, 0.0f});
    auto& breakable = *chip.Object().GetComponent<Breakable>();
    auto& body = *chip.Object().GetComponent<RigidBody>();
    // Lets the new chip go through two steps before it is pushed.
    StepAll({&host, &client}, 2);
    breakable.PushServerRpc({3.0f, 0.0f, 0.0f});
    EXPECT_EQ(body.Velocity(), glm::vec3(3.0f, 0.0f, 0.0f)) << "a host's own request runs at once";
    // Taken after the push but before the next step, so the distance below covers the 25 steps
    // alone.
    const float startX = chip.GetTransform().Position().x;
    StepAll({&host, &client}, 25);
    EXPECT_NEAR(body.Velocity().x, 3.0f, 1e-4f);
    // The chip hangs at height 5 with nothing under it, so this also requires that it does not
    // start to fall.
    EXPECT_NEAR(glm::length(glm::vec3(0.0f, body.Velocity().y, body.Velocity().z)), 0.0f, 1e-4f);
    // 25 steps make half a second, 0.02 s each, and 0.5 * 3 gives 1.5 units.
    EXPECT_NEAR(chip.GetTransform().Position().x - startX, 1.5f, 0.01f) << "half a second at 3 units per second";
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(WorldObjectsTest, PushesFromAPeerThatDoesNotOwnTheChipAreRefused) {
    ReplicatedObject& chip = host.Spawn(kChipNames[1]);
    const NetworkObjectId id = chip.NetworkObjectId();
    // The client needs its copy of the chip before it can ask for anything: two characters and one
    // chip.
    ASSERT_TRUE(Settle(3));
    auto& body = *chip.Object().GetComponent<RigidBody>();

    client.CopyOf<Breakable>(id)->PushServerRpc({3.0f, 0.0f, 0.0f});
    EXPECT_EQ(client.CountLines(kOwnershipLine), 1u) << "refused where it is asked, and not sent";
    // Gives a request that was sent after all time to reach the host, where it would add a log
    // line or move the chip.
    StepAll({&host, &client}, 5);
    EXPECT_EQ(host.CountLines(kOwnershipLine), 0u);
    EXPECT_EQ(body.Velocity(), glm::vec3(0.0f));

    // The same request put on the wire by hand is refused by the server.
    PayloadWriter payload;
    payload.Write(glm::vec3(3.0f, 0.0f, 0.0f));
    PayloadWriter call;
    // Builds the message directly and so goes round the check in the client's PushServerRpc. The
    // host's count can then rise from 0 to 1 only through its own check.
    net_protocol::Encode(call, net_protocol::RemoteCall{world_calls::kPushServerRpc, id, payload.Bytes()});
    net_testing::SendRaw(client.transport->ServerPeer(), call.Take());
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return host.CountLines(kOwnershipLine) == 1u; }));
    EXPECT_EQ(body.Velocity(), glm::vec3(0.0f));
}

// The kind is set by the function that builds the template, so the client's copy must show 1
// without the test sending it.
TEST_F(WorldObjectsTest, CrystalKindComesWithItsTemplateOnEveryPeer) {
    ReplicatedObject& crystal = host.Spawn(kCrystalTemplate);
    ASSERT_TRUE(Settle(3));
    EXPECT_EQ(crystal.Object().GetComponent<Crystal>()->type, 1);
    Crystal* copy = client.CopyOf<Crystal>(crystal.NetworkObjectId());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type, 1);
    EXPECT_EQ(copy->Object().tag, "Crystal");
}

TEST(Tree, TakesTheAnimatorOfItsOwnObjectAtCreation) {
    ManualEngine m;
    SceneObject& tree = m.engine->CreateObject("Tree");
    // Has to come before the Tree, which looks for its animator while it is being added.
    tree.AddComponent<Animator>();
    EXPECT_EQ(tree.AddComponent<Tree>().animator.Get(), tree.GetComponent<Animator>());

    SceneObject& bare = m.engine->CreateObject("Bare");
    // Puts an animator within reach of a search through children, which would make the next check
    // fail.
    m.engine->CreateObject("Leaves", &bare.transform).AddComponent<Animator>();
    EXPECT_EQ(bare.AddComponent<Tree>().animator.Get(), nullptr) << "a child's animator is not its own";
}

}  // namespace
}  // namespace arena
