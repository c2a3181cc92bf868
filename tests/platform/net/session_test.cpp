/*
 * Joins two clients to a host one after the other and checks that all three peers agree on who
 * owns which character, while only the host knows the full client list.
 */
#include <gtest/gtest.h>

#include "net_test_harness.h"

namespace arena {
namespace {

using net_testing::NetPeer;
using net_testing::Probe;
using net_testing::StartHostWith;
using net_testing::StepAll;
using net_testing::StepUntil;

TEST(SessionTest, HostAndClientsGetCharactersInApprovalOrder) {
    NetPeer host;
    NetPeer first;
    NetPeer second;
    StartHostWith(host, {&first});
    ASSERT_TRUE(host.runtime->IsHost());
    // The first client must be in before the second starts, or ids 1 and 2 could be swapped.
    ASSERT_TRUE(StepUntil({&host, &first}, [&] { return first.runtime->IsConnectedClient(); }));
    second.transport->SetConnectionData("127.0.0.1", host.transport->BoundPort());
    ASSERT_TRUE(second.runtime->StartClient());
    // Being connected is not enough: the first client must also receive the character of the later
    // one, making three objects on each.
    ASSERT_TRUE(StepUntil({&host, &first, &second}, [&] {
        return second.runtime->IsConnectedClient() && second.runtime->SpawnedObjects().size() == 3 &&
               first.runtime->SpawnedObjects().size() == 3;
    }));

    EXPECT_EQ(host.runtime->ConnectedClientIds(), (std::vector<ClientId>{0, 1, 2}));
    EXPECT_EQ(first.runtime->LocalClientId(), 1u);
    EXPECT_EQ(second.runtime->LocalClientId(), 2u);
    // A client lists only itself, yet GetPlayerObject below still finds the other players'
    // characters on it.
    EXPECT_EQ(second.runtime->ConnectedClientIds(), (std::vector<ClientId>{2}));
    for (NetPeer* peer : {&host, &first, &second}) {
        for (ClientId client : {0u, 1u, 2u}) {
            ReplicatedObject* character = peer->runtime->GetPlayerObject(client);
            ASSERT_NE(character, nullptr);
            EXPECT_EQ(character->OwnerClientId(), client);
            EXPECT_EQ(character->Object().name, "Character(Clone)");
        }
        EXPECT_TRUE(peer->runtime->LocalClient()->playerObject.Get()->IsOwner());
    }
    EXPECT_TRUE(host.runtime->IsListening());
    EXPECT_FALSE(first.runtime->IsServer());
    EXPECT_TRUE(first.runtime->IsClient());
}

}  // namespace
}  // namespace arena
