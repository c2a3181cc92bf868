#include <gtest/gtest.h>

#include "net_test_harness.h"
#include "platform/net/network_rigid_body.h"
#include "platform/physics/rigid_body.h"

namespace arena {
namespace {

using net_testing::NetPeer;
using net_testing::StartHostWith;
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
    replicated.SpawnWithOwnership(client.runtime->LocalClientId());
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->FindSpawned(replicated.NetworkObjectId()); }));
    RigidBody& copy = *client.runtime->FindSpawned(replicated.NetworkObjectId())->Object().GetComponent<RigidBody>();
    EXPECT_FALSE(copy.isKinematic) << "the owner flies it";
    EXPECT_TRUE(crate.GetComponent<RigidBody>()->isKinematic) << "the server's copy follows the owner";

    replicated.Despawn(false);
    EXPECT_FALSE(crate.GetComponent<RigidBody>()->isKinematic) << "a despawned object is a plain body again";
}

}  // namespace
}  // namespace arena
