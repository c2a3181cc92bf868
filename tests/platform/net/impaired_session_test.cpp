#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "net_test_harness.h"
#include "tests/support/impairment_relay.h"

namespace arena {
namespace {

using namespace std::chrono_literals;
using net_testing::kCubeTemplate;
using net_testing::kPingServerRpc;
using net_testing::kShowClientRpc;
using net_testing::NetPeer;
using net_testing::Probe;
using Direction = ImpairmentRelay::Direction;

// A host and a client whose traffic, both ways, crosses a lossy, slow, duplicating and reordering
// relay. The peers step at about real speed, since ENet's timers and the relay's delays are real.
class ImpairedSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.runtime->StartHost());
        ImpairmentSettings settings;
        settings.lossProbability = 0.1;
        settings.delay = 100ms;
        settings.jitter = 20ms;
        settings.duplicateProbability = 0.05;
        settings.reorderProbability = 0.05;
        settings.reorderHold = 30ms;
        settings.seed = 11;
        std::string error;
        ASSERT_TRUE(relay.Start(settings, "127.0.0.1", host.transport->BoundPort(), error)) << error;
        client.transport->SetConnectionData("127.0.0.1", relay.ListenPort());
        ASSERT_TRUE(client.runtime->StartClient());
        ASSERT_TRUE(PumpUntil([&] { return client.runtime->SpawnedObjects().size() == 2; }))
            << "the client did not join through the relay";
    }

    void Pump() {
        host.Step();
        client.Step();
        std::this_thread::sleep_for(2ms);
    }
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::seconds budget = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + budget;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Pump();
        }
        return true;
    }
    void PumpFor(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) Pump();
    }
    Probe& Character(NetPeer& peer) { return *peer.runtime->GetPlayerObject(1)->Object().GetComponent<Probe>(); }

    NetPeer host;
    NetPeer client;
    ImpairmentRelay relay;
};

TEST_F(ImpairedSessionTest, CallsArriveOnceAndInOrderAndValuesEndEqualBothWays) {
    constexpr int kCalls = 60;
    const Template& cubeTemplate = *host.Templates().Find(kCubeTemplate);
    ReplicatedObject& cube = *host.engine->CreateInstance(cubeTemplate).GetComponent<ReplicatedObject>();
    cube.Spawn(true);
    Probe& serverCube = *cube.Object().GetComponent<Probe>();
    std::vector<std::string> expectedAtClient;
    std::vector<std::string> expectedAtServer;
    // Two calls each way and fresh values every 20 ms, so they go out in many datagrams and a
    // lost one's retransmission comes after later ones.
    for (int frame = 0; frame < kCalls / 2; ++frame) {
        for (int call = frame * 2; call < frame * 2 + 2; ++call) {
            Character(host).SendClientRpc(kShowClientRpc, glm::vec3(static_cast<float>(call), 0, 0));
            Character(client).SendServerRpc(kPingServerRpc, std::int32_t{call});
            expectedAtClient.push_back("show " + std::to_string(call) + ".000000");
            expectedAtServer.push_back("ping 1 " + std::to_string(call));
        }
        serverCube.health.SetValue(100 + frame);
        serverCube.flag.SetValue(frame % 2 == 0);
        serverCube.label.SetValue(FixedText32("frame " + std::to_string(frame)));
        Character(host).health.SetValue(frame);
        PumpFor(20ms);
    }
    const NetworkObjectId cubeId = cube.NetworkObjectId();
    ASSERT_TRUE(PumpUntil([&] {
        return Character(client).calls.size() >= expectedAtClient.size() &&
               Character(host).calls.size() >= 2 * expectedAtServer.size() && client.ProbeOf(cubeId) != nullptr &&
               client.ProbeOf(cubeId)->label.Value() == serverCube.label.Value() &&
               Character(client).health.Value() == Character(host).health.Value();
    })) << "client has " << Character(client).calls.size() << " calls";
    // Late copies of anything would show up within a few round trips.
    PumpFor(1500ms);

    EXPECT_EQ(Character(client).calls, expectedAtClient);
    // The host is a client too: it ran each of its own client calls at once.
    std::vector<std::string> atServer;
    std::vector<std::string> hostOwn;
    for (const std::string& call : Character(host).calls) (call.starts_with("ping") ? atServer : hostOwn).push_back(call);
    EXPECT_EQ(atServer, expectedAtServer);
    EXPECT_EQ(hostOwn, expectedAtClient);

    const Probe& clientCube = *client.ProbeOf(cubeId);
    EXPECT_EQ(clientCube.health.Value(), serverCube.health.Value());
    EXPECT_EQ(clientCube.flag.Value(), serverCube.flag.Value());
    EXPECT_EQ(clientCube.label.Value(), serverCube.label.Value());
    EXPECT_EQ(Character(client).health.Value(), kCalls / 2 - 1);
    // Each change came once and in order: every notification goes up from the one before.
    for (const Probe* copy : {&clientCube, static_cast<const Probe*>(&Character(client))}) {
        ASSERT_FALSE(copy->healthChanges.empty());
        for (std::size_t i = 1; i < copy->healthChanges.size(); ++i) {
            EXPECT_EQ(copy->healthChanges[i].first, copy->healthChanges[i - 1].second);
            EXPECT_GT(copy->healthChanges[i].second, copy->healthChanges[i].first);
        }
    }
    EXPECT_EQ(host.ErrorCount() + client.ErrorCount(), 0u);

    // The network was as bad as asked for, both ways.
    for (const Direction direction : {Direction::ToServer, Direction::ToClient}) {
        const ImpairmentCounters counters = relay.Counters(direction);
        EXPECT_GT(counters.dropped, 0u);
        EXPECT_GT(counters.duplicated, 0u);
        EXPECT_GT(counters.reordered, 0u);
        std::printf("%s: received %llu, dropped %llu, duplicated %llu, reordered %llu\n",
                    direction == Direction::ToServer ? "to server" : "to client",
                    static_cast<unsigned long long>(counters.received), static_cast<unsigned long long>(counters.dropped),
                    static_cast<unsigned long long>(counters.duplicated),
                    static_cast<unsigned long long>(counters.reordered));
    }
}

// States bunched and held back by the link, a sender clock estimate that moves with the delays:
// an owner walking at the top speed the server allows it, turning, is never refused.
TEST_F(ImpairedSessionTest, AnOwnerWalkingAtItsTopSpeedIsNeverRefused) {
    constexpr float kTopSpeed = 3.7f;
    constexpr double kStep = 0.02;
    host.runtime->GetPlayerObject(1)->Object().GetComponent<NetworkTransform>()->maxSpeed = kTopSpeed;
    Transform& walker = client.runtime->GetPlayerObject(1)->GetTransform();
    const glm::vec3 headings[] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
    for (int frame = 0; frame < 500; ++frame) {
        walker.SetPosition(walker.Position() + headings[(frame / 60) % 4] * (kTopSpeed * static_cast<float>(kStep)));
        Pump();
    }
    const glm::vec3 end = walker.Position();
    const Transform& onServer = host.runtime->GetPlayerObject(1)->GetTransform();
    EXPECT_TRUE(PumpUntil([&] { return glm::distance(onServer.Position(), end) < 0.01f; }));
    EXPECT_EQ(host.CountLinesContaining("Refused a transform"), 0u);
    EXPECT_GT(relay.Counters(Direction::ToServer).dropped, 0u);
}

}  // namespace
}  // namespace arena
