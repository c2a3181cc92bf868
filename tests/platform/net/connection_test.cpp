/*
 * Runs several network peers in one process, joined by real ENet connections, and checks how
 * sessions start, are refused and end. A test starts a host, steps the frames of the peers it
 * names until a condition holds, and then compares ids, spawned objects and log lines on each
 * side. A peer left out of the stepping stands still, which some tests use to play a server that
 * went silent. The host's own client has id 0 and the remote ones follow from 1. Conditions must
 * be waited for, since a message takes effect only once the receiving peer has been stepped.
 */
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <memory>
#include <optional>

#include "net_test_harness.h"

namespace arena {
namespace {

using net_testing::kCubeTemplate;
using net_testing::NetPeer;
using net_testing::StartHostWith;
using net_testing::StepAll;
using net_testing::StepUntil;

// The hook runs on the host, and its response decides both whether a client gets in and where its
// character stands. The refused client is told apart by its payload alone.
TEST(ConnectionTest, ApprovalHookDecidesAndPlacesTheCharacter) {
    NetPeer host;
    NetPeer welcome;
    NetPeer refused;
    std::vector<ClientId> asked;
    host.runtime->SetConnectionApprovalHook(
        [&](const ConnectionApprovalRequest& request, ConnectionApprovalResponse& response) {
            // The list ends as 0, 1, 2: the host's own client is asked about too, before the
            // remote ones.
            asked.push_back(request.clientNetworkId);
            response.approved = request.payload != std::vector<std::uint8_t>{'n', 'o'};
            response.createPlayerObject = true;
            response.position = glm::vec3(3, 0, -2);
            response.rotation = glm::quat(glm::radians(glm::vec3(0, 90, 0)));
        });
    // Has to be set before the session starts, because the payload is part of what the client
    // sends when it asks to join.
    refused.runtime->connectionPayload = {'n', 'o'};
    int lost = 0;
    refused.runtime->onConnectionLost.Subscribe([&] { ++lost; });
    StartHostWith(host, {&welcome, &refused});
    // Two objects are the characters of the host and of the welcome client. The refused one gets
    // none and has to stop listening by itself.
    ASSERT_TRUE(StepUntil({&host, &welcome, &refused},
                          [&] { return welcome.runtime->SpawnedObjects().size() == 2 && !refused.runtime->IsListening(); }));
    EXPECT_EQ(asked, (std::vector<ClientId>{0, 1, 2}));
    EXPECT_EQ(host.runtime->ConnectedClientIds(), (std::vector<ClientId>{0, 1}));
    const Transform& placed = welcome.runtime->GetPlayerObject(1)->GetTransform();
    EXPECT_EQ(placed.Position(), glm::vec3(3, 0, -2));
    EXPECT_NEAR(placed.EulerAngles().y, 90.0f, 0.01f);
    EXPECT_EQ(refused.CountLines("Connection refused by the server: not approved"), 1u);
    EXPECT_EQ(host.CountLines("client 2 was not approved"), 1u);
    // A refusal is reported through the same event as a lost connection, and just once.
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(refused.runtime->SpawnedObjects().size(), 0u);
}

TEST(ConnectionTest, ARunningSessionStartsNoOtherAndSaysSo) {
    NetPeer host;
    ASSERT_TRUE(host.runtime->StartHost());
    // Both attempts fail and each logs the line, hence two. The running host must come through
    // them unchanged.
    EXPECT_FALSE(host.runtime->StartServer());
    EXPECT_FALSE(host.runtime->StartClient());
    EXPECT_EQ(host.CountLines("The network session is already running"), 2u);
    EXPECT_TRUE(host.runtime->IsHost());
}

TEST(ConnectionTest, PendingDecisionCompletesLater) {
    NetPeer host;
    NetPeer client;
    host.runtime->SetConnectionApprovalHook([](const ConnectionApprovalRequest& request, ConnectionApprovalResponse& response) {
        // Pending outweighs approved: both are set for the remote client, yet it stays out until a
        // decision is handed in. Client 0 is not pending, so the host itself can start.
        response.pending = request.clientNetworkId != 0;
        response.approved = true;
    });
    StartHostWith(host, {&client});
    // Nothing is expected to happen here, so there is no condition to wait for. The fixed number
    // of frames gives a wrong early approval time to show.
    StepAll({&host, &client}, 20);
    EXPECT_FALSE(client.runtime->IsConnectedClient());
    EXPECT_EQ(host.runtime->ConnectedClientIds(), (std::vector<ClientId>{0}));
    ConnectionApprovalResponse yes;
    yes.approved = true;
    yes.createPlayerObject = true;
    // The later answer names the client by id and brings a whole new response, so the wish for a
    // character must be stated in it; the hook's response had none.
    host.runtime->ResolvePendingApproval(1, yes);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->GetPlayerObject(1) != nullptr; }));
    // The host's own client was approved without a character.
    EXPECT_EQ(client.runtime->GetPlayerObject(0), nullptr);
}

// Each side logs the two versions from its own point of view, so the same pair of numbers appears
// in opposite order in the two lines.
TEST(ConnectionTest, OtherProtocolVersionIsRefusedWithTheReasonOnBothSides) {
    NetPeer host;
    NetPeer stranger;
    stranger.runtime->protocolVersion = 99;
    int lost = 0;
    stranger.runtime->onConnectionLost.Subscribe([&] { ++lost; });
    StartHostWith(host, {&stranger});
    ASSERT_TRUE(StepUntil({&host, &stranger}, [&] { return !stranger.runtime->IsListening(); }));
    const std::string ours = std::to_string(net_protocol::kProtocolVersion);
    EXPECT_EQ(host.CountLinesContaining("it speaks protocol version 99, this server speaks version " + ours), 1u);
    EXPECT_EQ(stranger.CountLines("Connection refused by the server: it speaks protocol version " + ours +
                                  ", this client speaks version 99"),
              1u);
    EXPECT_EQ(lost, 1);
    // The stranger never becomes a connected client; just the host's own client is left.
    EXPECT_EQ(host.runtime->ConnectedClientIds(), (std::vector<ClientId>{0}));
}

TEST(ConnectionTest, AnOlderClientWithoutTheRangeCoderStillReadsWhyItIsRefused) {
    NetPeer host;
    ASSERT_TRUE(host.runtime->StartServer());
    // Plain ENet, as a build before the range coder spoke it.
    const std::unique_ptr<ENetHost, decltype(&enet_host_destroy)> older(
        enet_host_create(nullptr, 1, net_protocol::kChannelCount, 0, 0), &enet_host_destroy);
    ASSERT_NE(older, nullptr);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    // The port is read back from the running transport, so the test follows whatever port the
    // server really got.
    address.port = host.transport->BoundPort();
    const std::uint32_t olderVersion = net_protocol::kProtocolVersion - 1;
    // The version travels in the integer that ENet attaches to a connection request, so the server
    // knows it before any packet arrives.
    enet_host_connect(older.get(), &address, net_protocol::kChannelCount,
                      net_protocol::Encode(net_protocol::ConnectData{olderVersion}));
    bool connected = false;
    std::optional<net_protocol::DisconnectData> refusal;
    // StepUntil steps the host only. The older client has no runtime, so the condition itself
    // services its socket, without waiting, once per try.
    ASSERT_TRUE(StepUntil({&host}, [&] {
        ENetEvent event;
        while (!refusal && enet_host_service(older.get(), &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            // ENet hands a received packet over to the caller, who has to destroy it. Its content
            // does not matter here.
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            // The reason comes in the integer of the disconnect event and needs no packet, which
            // is why a client that cannot read the newer packets still understands it.
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                refusal.emplace();
                net_protocol::Decode(event.data, *refusal);
            }
        }
        return refusal.has_value();
    }));
    // The connection must first be completed and then closed with a reason; without it the client
    // could not tell a refusal from a server that is not there.
    EXPECT_TRUE(connected);
    EXPECT_EQ(refusal->reason, net_protocol::DisconnectReason::ProtocolMismatch);
    EXPECT_EQ(refusal->protocolVersion, net_protocol::kProtocolVersion);
    EXPECT_EQ(host.CountLinesContaining("it speaks protocol version " + std::to_string(olderVersion)), 1u);
}

TEST(ConnectionTest, LeavingClientsObjectsAreDespawnedEverywhere) {
    NetPeer host;
    NetPeer leaving;
    NetPeer staying;
    StartHostWith(host, {&leaving, &staying});
    // Three characters: the host's and one for each client. The two cubes below make it five.
    ASSERT_TRUE(StepUntil({&host, &leaving, &staying}, [&] { return staying.runtime->SpawnedObjects().size() == 3; }));
    SceneObject& owned = host.engine->CreateInstance(*host.Templates().Find(kCubeTemplate));
    // Client 1, the one about to leave, owns this cube; the next one is spawned without naming an
    // owner and has to outlive it.
    owned.GetComponent<ReplicatedObject>()->SpawnWithOwnership(1, true);
    SceneObject& kept = host.engine->CreateInstance(*host.Templates().Find(kCubeTemplate));
    kept.GetComponent<ReplicatedObject>()->Spawn(true);
    ASSERT_TRUE(StepUntil({&host, &leaving, &staying}, [&] { return staying.runtime->SpawnedObjects().size() == 5; }));
    std::vector<ClientId> gone;
    host.runtime->onClientDisconnected.Subscribe([&](ClientId client) { gone.push_back(client); });

    // Shutdown cleans up the leaving side at once, so the checks right after it need no stepping.
    leaving.runtime->Shutdown();
    EXPECT_FALSE(leaving.runtime->IsListening());
    EXPECT_FALSE(leaving.runtime->IsClient());
    EXPECT_EQ(leaving.runtime->SpawnedObjects().size(), 0u);
    // Five objects less the character and the cube of client 1 leaves three.
    ASSERT_TRUE(StepUntil({&host, &staying}, [&] { return staying.runtime->SpawnedObjects().size() == 3; }));
    EXPECT_EQ(gone, (std::vector<ClientId>{1}));
    EXPECT_EQ(host.runtime->ConnectedClientIds(), (std::vector<ClientId>{0, 2}));
    EXPECT_EQ(host.runtime->SpawnedObjects().size(), 3u);
    EXPECT_EQ(host.runtime->GetPlayerObject(1), nullptr);
    EXPECT_NE(staying.runtime->FindSpawned(kept.GetComponent<ReplicatedObject>()->NetworkObjectId()), nullptr);
}

TEST(ConnectionTest, SilentPeersGoAfterTheTimeout) {
    NetPeer host;
    NetPeer client;
    EXPECT_EQ(client.runtime->peerTimeoutMs, 5000u);
    StartHostWith(host, {&client});
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->IsConnectedClient(); }));
    // Both ends of the connection must carry the limit. With minimum and maximum equal, ENet gives
    // up after that time alone, however many resends it has tried.
    for (const ENetPeer* peer : {client.transport->ServerPeer(), net_testing::ConnectedPeers(host).front()}) {
        EXPECT_EQ(peer->timeoutMinimum, 5000u);
        EXPECT_EQ(peer->timeoutMaximum, 5000u);
    }
}

TEST(ConnectionTest, ClientWhoseServerVanishedIsToldWithinTheTimeout) {
    NetPeer host;
    NetPeer client;
    // Shortened on the client only, since it is the client that has to notice the silence.
    client.runtime->peerTimeoutMs = 1000;
    int lost = 0;
    client.runtime->onConnectionLost.Subscribe([&] { ++lost; });
    StartHostWith(host, {&client});
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->SpawnedObjects().size() == 2; }));
    // The server stops answering without a word: only the client runs on. On loopback this takes
    // little more than the timeout; the budget leaves room for a loaded machine.
    ASSERT_TRUE(StepUntil({&client}, [&] { return lost == 1; }, 15.0));
    EXPECT_FALSE(client.runtime->IsListening());
    EXPECT_EQ(client.runtime->SpawnedObjects().size(), 0u);
    EXPECT_EQ(client.CountLines("Lost the connection to the server"), 1u);
}

TEST(ConnectionTest, ServerShutdownReachesClientsAtOnce) {
    NetPeer host;
    NetPeer client;
    int lost = 0;
    client.runtime->onConnectionLost.Subscribe([&] { ++lost; });
    StartHostWith(host, {&client});
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->IsConnectedClient(); }));
    host.runtime->Shutdown();
    EXPECT_FALSE(host.runtime->IsServer());
    EXPECT_EQ(host.runtime->SpawnedObjects().size(), 0u);
    // One second is well below the default timeout of 5000 ms, so the client can only have learned
    // of the end from a message. The host is not stepped again, so Shutdown must have sent it by
    // itself.
    ASSERT_TRUE(StepUntil({&client}, [&] { return lost == 1; }, 1.0));
    EXPECT_EQ(client.CountLines("The server ended the session"), 1u);
    // The same runtime can start again.
    EXPECT_TRUE(host.runtime->StartServer());
}

TEST(ConnectionTest, NobodyAtTheAddressEndsTheClientQuietly) {
    NetPeer client;
    client.runtime->peerTimeoutMs = 500;
    client.transport->SetConnectionData("127.0.0.1", 9);
    int lost = 0;
    client.runtime->onConnectionLost.Subscribe([&] { ++lost; });
    // Starting succeeds although nobody answers: UDP gives no refusal at this point, so the
    // failure shows only once the timeout of 500 ms has passed.
    ASSERT_TRUE(client.runtime->StartClient());
    ASSERT_TRUE(StepUntil({&client}, [&] { return lost == 1; }, 3.0));
    // A connection that never came about has its own line, different from the one for a connection
    // that was lost.
    EXPECT_EQ(client.CountLines("Could not connect to 127.0.0.1:9"), 1u);
    EXPECT_FALSE(client.runtime->IsListening());
    client.transport->SetConnectionData("", 7777);
    EXPECT_FALSE(client.runtime->StartClient());
}

}  // namespace
}  // namespace arena
