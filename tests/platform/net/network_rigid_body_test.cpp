/*
 * Checks how a networked rigid body behaves on the peer that owns it and on the others, with a
 * server and one client in the same process. Both peers must register the same template before the
 * session starts, because the client builds its copy of a spawned object from its own registry.
 * The first test follows the kinematic flag through spawn and despawn, and the second counts
 * transform entries sent while a ballistic shot changes velocity.
 */
#include <gtest/gtest.h>

#include "net_test_harness.h"
#include "platform/net/network_rigid_body.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_collider.h"

namespace arena {
namespace {

using net_testing::NetPeer;
using net_testing::StartHostWith;
using net_testing::StepAll;
using net_testing::StepUntil;

TEST(NetworkRigidBodyTest, OnlyTheOwnersCopySimulates) {
    NetPeer host;
    NetPeer client;
    for (NetPeer* peer : {&host, &client}) {
        peer->Templates().Register(Template("Crate", [](SceneObject& object) {
            object.AddComponent<ReplicatedObject>();
            object.AddComponent<RigidBody>();
            object.AddComponent<NetworkRigidBody>();
        }));
    }
    StartHostWith(host, {&client});
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->IsConnectedClient(); }));

    SceneObject& crate = host.engine->CreateInstance(*host.Templates().Find("Crate"));
    ReplicatedObject& replicated = *crate.GetComponent<ReplicatedObject>();
    // Ownership goes to the client as part of the spawn, so the host's instance is the follower
    // although the host created it.
    replicated.SpawnWithOwnership(client.runtime->LocalClientId());
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->FindSpawned(replicated.NetworkObjectId()); }));
    RigidBody& copy = *client.runtime->FindSpawned(replicated.NetworkObjectId())->Object().GetComponent<RigidBody>();
    EXPECT_FALSE(copy.isKinematic) << "the owner flies it";
    EXPECT_TRUE(crate.GetComponent<RigidBody>()->isKinematic) << "the server's copy follows the owner";

    // Passing false keeps the object alive, which is why crate can still be read on the next line.
    replicated.Despawn(false);
    EXPECT_FALSE(crate.GetComponent<RigidBody>()->isKinematic) << "a despawned object is a plain body again";
}

TEST(NetworkRigidBodyTest, ABallisticShotIsSentAtLaunchAndWhenItTurnsAndFliesOnTheCopyAlike) {
    NetPeer host(false);
    NetPeer client;
    for (NetPeer* peer : {&host, &client}) {
        // Each peer gets a physics world of its own, as the client's copy has to fly between the
        // few states it is sent.
        peer->engine->AddSystem(std::make_unique<PhysicsWorld>(*peer->engine));
        peer->Templates().Register(Template("Shot", [](SceneObject& object) {
            object.AddComponent<ReplicatedObject>();
            object.AddComponent<NetworkTransform>().ballistic = true;
            object.AddComponent<RigidBody>().useGravity = false;
            object.AddComponent<SphereCollider>().isTrigger = true;
            object.AddComponent<NetworkRigidBody>();
        }));
    }
    StartHostWith(host, {&client}, true);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->IsConnectedClient(); }));
    SceneObject& shot = host.engine->CreateInstance(*host.Templates().Find("Shot"));
    shot.GetComponent<ReplicatedObject>()->Spawn(true);
    const NetworkObjectId id = shot.GetComponent<ReplicatedObject>()->NetworkObjectId();
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->FindSpawned(id); }));
    const Transform& copy = client.runtime->FindSpawned(id)->GetTransform();
    RigidBody& body = *shot.GetComponent<RigidBody>();
    // Copies play states back two ticks and a fixed step late; a ballistic copy is where the shot
    // was then.
    const double delay = 2.0 / host.runtime->networkTickRate + client.engine->GetTime().fixedDeltaTime;
    // Each leg changes the velocity once and holds it for 40 frames of 0.02 s, or 0.8 s, so the
    // launch leg covers about 4.8 along x.
    const struct {
        const char* name;
        glm::vec3 velocity;
    } legs[] = {{"launch", {6.0f, 0.0f, 2.0f}}, {"turn", {-1.0f, 0.5f, 5.0f}}, {"stop", {0.0f, 0.0f, 0.0f}}};
    for (const auto& leg : legs) {
        body.SetVelocity(leg.velocity);
        const auto sentBefore = host.runtime->GetStats().transformEntriesSent;
        // The change goes out until a batch with it is acknowledged, in the first ticks, so the copy
        // flies on its own after.
        StepAll({&host, &client}, 15);
        const auto sentOnLeg = host.runtime->GetStats().transformEntriesSent - sentBefore;
        StepAll({&host, &client}, 25);
        // The 25 later frames may add one entry at most to what the first 15 sent; a shot sent on
        // each tick would go well past that.
        EXPECT_LE(host.runtime->GetStats().transformEntriesSent - sentBefore, sentOnLeg + 1) << leg.name;
        // On this link an acknowledgement is back within a few ticks.
        EXPECT_LE(sentOnLeg, 5u) << leg.name;
        // Steps the shot back along its present velocity by the playback delay. This holds because
        // the velocity has been constant for longer than the delay; on the stop leg the correction
        // is zero.
        const glm::vec3 then = shot.transform.Position() - leg.velocity * static_cast<float>(delay);
        EXPECT_LT(glm::distance(copy.Position(), then), 2.0f * NetworkTransform::kPathTolerance) << leg.name;
    }
    // With the shot at rest the delay no longer matters, so the two must agree more closely than
    // in flight.
    EXPECT_LT(glm::distance(copy.Position(), shot.transform.Position()), 0.01f);
}

}  // namespace
}  // namespace arena
