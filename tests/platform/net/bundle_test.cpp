#include <gtest/gtest.h>

#include <enet/enet.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net_test_harness.h"

namespace arena {
namespace {

using net_testing::kCubeTemplate;
using net_testing::kPingServerRpc;
using net_testing::kShowClientRpc;
using net_testing::kTextClientRpc;
using net_testing::NetPeer;
using net_testing::Probe;
using net_testing::StartHostWith;
using net_testing::StepAll;
using net_testing::StepUntil;

// A dedicated server and one client, both characters spawned on both.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartHostWith(server, {&client}, true);
        ASSERT_TRUE(StepUntil({&server, &client}, [&] { return client.runtime->SpawnedObjects().size() == 1; }));
        StepAll({&server, &client}, 10);
    }
    Probe& Character(NetPeer& peer) { return *peer.runtime->GetPlayerObject(1)->Object().GetComponent<Probe>(); }

    NetPeer server{false};
    NetPeer client{false};
};

class BundleOrderTest : public BundleTest, public ::testing::WithParamInterface<bool> {};

// In one frame the server sends calls to the character, spawns an object, calls it, moves it under
// the character and switches it off; with a text too big for a bundle in the middle or not.
TEST_P(BundleOrderTest, OneTicksMessagesOfEveryKindArriveInOrderPackedTogether) {
    const bool bigTextBetween = GetParam();
    const std::string big(2 * net_protocol::Bundle::kMaxBytes, 'x');
    const std::uint64_t packetsBefore = server.transport->ReliablePacketsSent();
    const std::uint64_t bundledBefore = server.transport->BundledMessagesSent();

    Character(server).SendClientRpc(kShowClientRpc, glm::vec3(1, 0, 0));
    SceneObject& made = server.engine->CreateInstance(*server.Templates().Find(kCubeTemplate));
    auto& replicated = *made.GetComponent<ReplicatedObject>();
    replicated.Spawn(true);
    made.GetComponent<Probe>()->SendClientRpc(kShowClientRpc, glm::vec3(2, 0, 0));
    if (bigTextBetween) Character(server).SendClientRpc(kTextClientRpc, std::optional<std::string>(big));
    Character(server).SendClientRpc(kShowClientRpc, glm::vec3(3, 0, 0));
    made.transform.SetParent(&server.runtime->GetPlayerObject(1)->GetTransform());
    made.GetComponent<Probe>()->health.SetValue(77);
    server.Step();
    made.SetActive(false);
    ASSERT_TRUE(StepUntil({&server}, [&] { return server.transport->ReliablePacketsSent() > packetsBefore; }));
    const std::uint64_t packets = server.transport->ReliablePacketsSent() - packetsBefore;
    const std::uint64_t bundled = server.transport->BundledMessagesSent() - bundledBefore;
    ASSERT_TRUE(StepUntil({&server, &client}, [&] {
        const ReplicatedObject* copy = client.runtime->FindSpawned(replicated.NetworkObjectId());
        return copy != nullptr && !copy->Object().ActiveSelf();
    }));

    std::vector<std::string> expected{"show 1.000000", "show 3.000000"};
    if (bigTextBetween) expected.insert(expected.begin() + 1, "text " + big);
    EXPECT_EQ(Character(client).calls, expected);
    const ReplicatedObject& copy = *client.runtime->FindSpawned(replicated.NetworkObjectId());
    const Probe& probe = *copy.Object().GetComponent<Probe>();
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"show 2.000000"}));
    EXPECT_EQ(probe.health.Value(), 77);
    EXPECT_EQ(copy.GetTransform().Parent(), &client.runtime->GetPlayerObject(1)->GetTransform());
    // One bundle, or the text alone between the two bundles around it.
    EXPECT_EQ(packets, bigTextBetween ? 3u : 1u);
    EXPECT_GE(bundled, bigTextBetween ? 4u : 5u);
    EXPECT_EQ(client.ErrorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAMessageTooBigForABundle, BundleOrderTest, ::testing::Bool());

std::vector<std::uint8_t> Ping(NetworkObjectId object, std::int32_t value) {
    PayloadWriter payload;
    payload.Write(value);
    PayloadWriter writer;
    net_protocol::Encode(writer, net_protocol::RemoteCall{kPingServerRpc, object, payload.Bytes()});
    return writer.Take();
}

// A bundle by hand: the kind, then of each entry its first byte, the length given, if any, and
// its other bytes.
std::vector<std::uint8_t> RawBundle(
    const std::vector<std::pair<std::optional<std::size_t>, std::vector<std::uint8_t>>>& entries) {
    PayloadWriter writer;
    writer.WriteByte(static_cast<std::uint8_t>(net_protocol::MessageKind::Bundle));
    for (const auto& [length, bytes] : entries) {
        if (!bytes.empty()) writer.WriteByte(bytes[0]);
        if (length.has_value()) writer.WriteVarUInt(*length);
        if (!bytes.empty()) writer.WriteBytes(std::span<const std::uint8_t>(bytes).subspan(1));
    }
    return writer.Take();
}

struct HostileBundle {
    const char* name;
    std::function<std::vector<std::uint8_t>(NetworkObjectId)> make;
    bool dispatched;
};

const HostileBundle kHostileBundles[] = {
    {"well formed",
     [](NetworkObjectId id) {
         const auto ping = Ping(id, 1);
         return RawBundle({{ping.size() - 1, ping}, {ping.size() - 1, ping}});
     },
     true},
    {"truncated inner message",
     [](NetworkObjectId id) {
         const auto ping = Ping(id, 1);
         const std::vector<std::uint8_t> cut(ping.begin(), ping.end() - 3);
         return RawBundle({{ping.size() - 1, ping}, {ping.size() - 1, cut}});
     },
     false},
    {"length past the end",
     [](NetworkObjectId id) {
         const auto ping = Ping(id, 1);
         return RawBundle({{ping.size() - 1, ping}, {std::size_t{1} << 40, {ping[0], 1}}});
     },
     false},
    {"nested bundle",
     [](NetworkObjectId id) {
         const auto ping = Ping(id, 1);
         const auto inner = RawBundle({{ping.size() - 1, ping}, {ping.size() - 1, ping}});
         return RawBundle({{ping.size() - 1, ping}, {inner.size() - 1, inner}});
     },
     false},
    {"a kind without its length",
     [](NetworkObjectId id) {
         const auto ping = Ping(id, 1);
         return RawBundle({{ping.size() - 1, ping}, {std::nullopt, {ping[0]}}});
     },
     false},
    {"a despawn without its object",
     [](NetworkObjectId id) {
         const auto ping = Ping(id, 1);
         return RawBundle({{ping.size() - 1, ping}, {std::nullopt, {std::uint8_t(net_protocol::MessageKind::Despawn)}}});
     },
     false},
};

TEST_F(BundleTest, AHostileBundleIsRefusedWholeWithOneLineAndTheSenderStays) {
    const NetworkObjectId own = server.runtime->GetPlayerObject(1)->NetworkObjectId();
    for (const HostileBundle& hostile : kHostileBundles) {
        SCOPED_TRACE(hostile.name);
        Character(server).calls.clear();
        const std::uint64_t droppedBefore = server.runtime->GetStats().droppedMessages;
        net_testing::SendRaw(client.transport->ServerPeer(), hostile.make(own));
        StepAll({&server, &client}, 10);
        EXPECT_EQ(Character(server).calls.size(), hostile.dispatched ? 2u : 0u);
        EXPECT_EQ(server.runtime->GetStats().droppedMessages - droppedBefore, hostile.dispatched ? 0u : 1u);
        EXPECT_TRUE(client.runtime->IsConnectedClient());
    }
    EXPECT_EQ(server.CountLinesContaining("Dropped a bundle from client 1: malformed"), 1u);
}

// Ten thousand two-byte messages in one bundle: each one read counts against the sender's
// allowance, refused or not, so a few such bundles see it sent away.
TEST_F(BundleTest, ABundleOfTenThousandTinyMessagesCostsItsSenderTheirCount) {
    std::vector<std::pair<std::optional<std::size_t>, std::vector<std::uint8_t>>> tiny(
        10000, {0, {static_cast<std::uint8_t>(net_protocol::MessageKind::LoadComplete)}});
    const std::vector<std::uint8_t> flood = RawBundle(tiny);
    const std::size_t perBundle = net_protocol::Bundle::kMaxMessages;
    const auto bundles = static_cast<int>(SessionManager::kMessageBurst / static_cast<double>(perBundle)) + 1;
    for (int i = 0; i < bundles && client.runtime->IsListening(); ++i) {
        net_testing::SendRaw(client.transport->ServerPeer(), flood);
        StepAll({&server, &client}, 2);
    }
    ASSERT_TRUE(StepUntil({&server, &client}, [&] { return !client.runtime->IsListening(); }));
    EXPECT_EQ(client.runtime->LastSessionEnd().cause, SessionEndCause::Flooded);
    EXPECT_EQ(server.runtime->ConnectedClientCount(), 0u);
}

// Reliable messages both ways every 10 ms frame for a second: each side sends its peer one
// datagram a tick, acknowledgements riding along, and everything arrives in order.
TEST_F(BundleTest, EachSideSendsOneDatagramATickWhileReliableMessagesFlowBothWays) {
    Probe& onServer = Character(server);
    Probe& onClient = Character(client);
    onServer.calls.clear();
    onClient.calls.clear();
    const enet_uint32 serverSentBefore = server.transport->Host()->totalSentPackets;
    const enet_uint32 clientSentBefore = client.transport->Host()->totalSentPackets;
    constexpr int kFrames = 100;
    std::vector<std::string> pings;
    std::vector<std::string> shows;
    for (int frame = 0; frame < kFrames; ++frame) {
        onClient.SendServerRpc(kPingServerRpc, std::int32_t{frame});
        onServer.SendClientRpc(kShowClientRpc, glm::vec3(static_cast<float>(frame), 0, 0));
        pings.push_back("ping 1 " + std::to_string(frame));
        shows.push_back("show " + std::to_string(static_cast<float>(frame)));
        StepAll({&server, &client}, 1, 0.01);
    }
    const enet_uint32 serverSent = server.transport->Host()->totalSentPackets - serverSentBefore;
    const enet_uint32 clientSent = client.transport->Host()->totalSentPackets - clientSentBefore;
    StepAll({&server, &client}, 30);
    // The ticks of the second and one more for the tick it started in.
    const auto ticks = static_cast<enet_uint32>(kFrames * 0.01 * server.runtime->networkTickRate) + 1;
    EXPECT_LE(serverSent, ticks);
    EXPECT_LE(clientSent, ticks);
    EXPECT_EQ(onServer.calls, pings);
    EXPECT_EQ(onClient.calls, shows);
}

// A frame reads the socket once: whatever waited there, sent over several ticks of the client and
// so in several datagrams, is all handled in the server's next frame, in order.
TEST_F(BundleTest, WhatWaitedInSeveralDatagramsIsAllHandledInOneFrameInOrder) {
    Probe& onServer = Character(server);
    onServer.calls.clear();
    StepAll({&server, &client}, 10);
    const enet_uint32 datagramsBefore = client.transport->Host()->totalSentPackets;
    std::vector<std::string> pings;
    constexpr int kTicks = 5;
    for (int tick = 0; tick < kTicks; ++tick) {
        Character(client).SendServerRpc(kPingServerRpc, std::int32_t{tick});
        pings.push_back("ping 1 " + std::to_string(tick));
        client.Step(1.0 / client.runtime->networkTickRate);
    }
    const enet_uint32 datagrams = client.transport->Host()->totalSentPackets - datagramsBefore;
    ASSERT_GE(datagrams, static_cast<enet_uint32>(kTicks));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server.Step(0.01);
    EXPECT_EQ(onServer.calls, pings);
}

// A dedicated server sleeps as long as UntilServerFrame says: the frame it then runs is a network
// tick, which sends what waited, so no tick is missed and no frame between ticks is needed.
TEST_F(BundleTest, TheFrameADedicatedServerWakesForSendsItsTick) {
    StepAll({&server, &client}, 10);
    const double tick = 1.0 / server.runtime->networkTickRate;
    for (int round = 0; round < 6; ++round) {
        Character(server).SendClientRpc(kShowClientRpc, glm::vec3(static_cast<float>(round), 0, 0));
        const double wait = std::chrono::duration<double>(server.runtime->UntilServerFrame()).count();
        EXPECT_LE(wait, tick + 1e-9);
        const enet_uint32 before = server.transport->Host()->totalSentPackets;
        server.Step(wait);
        EXPECT_EQ(server.transport->Host()->totalSentPackets - before, 1u) << "round " << round;
        if (round > 0) {
            EXPECT_GE(wait, server.engine->GetTime().fixedDeltaTime - 1e-9) << "round " << round;
        }
        client.Step(0.0);
    }
}

// At the developer log level the end of a session says what was sent, kind by kind.
TEST_F(BundleTest, ASessionsEndTellsADeveloperWhatWasSentByKind) {
    server.runtime->logLevel = NetworkLogLevel::Developer;
    const NetworkStats before = server.runtime->GetStats();
    Character(server).SendClientRpc(kShowClientRpc, glm::vec3(1, 0, 0));
    StepAll({&server, &client}, 5);
    const auto call = static_cast<std::size_t>(net_protocol::MessageKind::RemoteCall);
    const NetworkStats& after = server.runtime->GetStats();
    EXPECT_EQ(after.messagesSentByKind[call] - before.messagesSentByKind[call], 1u);
    EXPECT_GT(after.bytesSentByKind[call] - before.bytesSentByKind[call], 5u);
    server.runtime->Shutdown();
    EXPECT_EQ(server.CountLinesContaining("Sent so far by kind (messages / bytes): "), 1u);
    EXPECT_EQ(server.CountLinesContaining("remote call " + std::to_string(after.messagesSentByKind[call]) + " / "), 1u);
}

}  // namespace
}  // namespace arena
