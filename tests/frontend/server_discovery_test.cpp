/*
 * Drives ServerDiscovery, which turns the serverFound events of the LanDiscovery on its object
 * into a map with one record per address and an onServerChange notice. Root builds that object and
 * collects the notices in changes. Some tests raise the event by hand and check the result at
 * once; the loopback test steps two engines until an answer has travelled between them.
 */
#include "frontend/server_discovery.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "tests/platform/core/manual_engine.h"
#include "tests/platform/discovery/udp_peer.h"

namespace arena {
namespace {

using testing::ManualEngine;
using testing::UdpPeer;

// The network root object as scenes build it: transport, runtime, discovery and its front.
struct Root {
    explicit Root(std::uint16_t discoveryPort, std::uint16_t gamePort = 7777) {
        // The port in the transport's connection data is what a discovery answer advertises: a
        // Root built with 7790 is found as a server on 7790.
        root.AddComponent<UdpTransport>().connectionData.port = gamePort;
        root.AddComponent<NetworkRuntime>();
        discovery = &root.AddComponent<LanDiscovery>();
        discovery->discoveryPort = discoveryPort;
        discovery->startWithServer = false;
        // Set here, not only by CTest's environment, so no run of this test reaches a real network.
        discovery->broadcastAddress = "127.255.255.255";
        front = &root.AddComponent<ServerDiscovery>();
        // The handler captures this, so a Root has to stay where it was constructed.
        front->onServerChange.Subscribe([this](const std::string& text) { changes.push_back(text); });
    }

    // Must stay above root, whose initializer uses the engine: members are initialized in the
    // order they are declared.
    ManualEngine m;
    SceneObject& root = m.engine->CreateObject("NetworkManager");
    LanDiscovery* discovery = nullptr;
    ServerDiscovery* front = nullptr;
    std::vector<std::string> changes;
};

bool StepUntil(std::initializer_list<ManualEngine*> engines, const std::function<bool()>& done) {
    // Gives up after 200 rounds, each with a real pause of at least a millisecond for the sockets.
    // The condition is tested after stepping, so every engine runs at least one frame.
    for (int frame = 0; frame < 200; ++frame) {
        for (ManualEngine* engine : engines) engine->Step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(ServerDiscovery, TakesTheLanDiscoveryOfItsObject) {
    Root peer(UdpPeer::FreePort());
    EXPECT_EQ(peer.front->Discovery(), peer.discovery);
    EXPECT_TRUE(peer.front->discoveredServers.Empty());
}

TEST(ServerDiscovery, AnswersFromOneAddressKeepOneEntryInItsFirstPlace) {
    Root peer(UdpPeer::FreePort());
    // A second between answers, so the rate limit of the line holds none back.
    double logClock = 0.0;
    peer.m.engine->GetLog().SetTimeSource([&] { return logClock; });
    auto answer = [&](const DiscoveryEndpoint& from, const DiscoveredServer& server) {
        logClock += Log::kLimitedIntervalSeconds;
        peer.discovery->serverFound.Invoke(from, server);
    };
    // Only the address is the key. The third answer comes from port 51000 instead of 47777, yet it
    // replaces A's record and keeps A's place ahead of B.
    answer({0x0A000002, 47777}, {7777, "A"});
    answer({0x0A000003, 47777}, {7777, "B"});
    answer({0x0A000002, 51000}, {7000, "A2"});
    // The same answer again changes nothing, so it is not told.
    answer({0x0A000002, 51000}, {7000, "A2"});

    ASSERT_EQ(peer.front->discoveredServers.Size(), 2u);
    auto it = peer.front->discoveredServers.begin();
    EXPECT_EQ(it->AddressText(), "10.0.0.2");
    EXPECT_EQ(it->server, (DiscoveredServer{7000, "A2"}));
    ++it;
    EXPECT_EQ(it->AddressText(), "10.0.0.3");
    // Four answers give three notices, because the repeated one changed nothing.
    EXPECT_EQ(peer.changes, (std::vector<std::string>{"ok", "ok", "ok"}));
    EXPECT_EQ(peer.m.log->Count("server found"), 3);
}

TEST(ServerDiscovery, AFloodOfUnaskedAnswersKeepsTheListBoundedAndTheLogShort) {
    Root peer(UdpPeer::FreePort());
    for (std::uint32_t i = 0; i < 3000; ++i) {
        // i % 100 cycles through 100 addresses while the name changes every time, so no answer is
        // a plain repeat. The size check after the loop can hold only if the limit is at most 100.
        peer.discovery->serverFound.Invoke({0x0A000000 + i % 100, 47777}, {7777, "room " + std::to_string(i)});
        ASSERT_LE(peer.front->discoveredServers.Size(), DiscoveredServerMap::kMaxServers);
    }
    EXPECT_EQ(peer.front->discoveredServers.Size(), DiscoveredServerMap::kMaxServers);
    // No time source is set here, so the rate limit applies and 3000 answers leave fewer than five
    // lines.
    EXPECT_LT(peer.m.log->lines.size(), 5u);
}

TEST(ServerDiscovery, SearchRefreshAndStopOnTheLoopbackNetwork) {
    const std::uint16_t port = UdpPeer::FreePort();
    // Both use one discovery port so that the search reaches the server; 7790 differs from the
    // default to show that the port came from the answer.
    Root server(port, 7790);
    Root client(port);
    server.discovery->serverName = "EnterName";
    ASSERT_TRUE(server.discovery->StartServer());

    // Stopping before any search has begun must not prevent the start that follows.
    client.front->StopClientDiscover();
    client.front->StrarClientDiscovery();
    EXPECT_TRUE(client.discovery->IsClient());
    ASSERT_TRUE(StepUntil({&server.m, &client.m}, [&] { return !client.changes.empty(); }));
    ASSERT_EQ(client.front->discoveredServers.Size(), 1u);
    EXPECT_EQ(client.front->discoveredServers.begin()->AddressText(), "127.0.0.1");
    EXPECT_EQ(client.front->discoveredServers.begin()->server, (DiscoveredServer{7790, "EnterName"}));

    // Refresh forgets what was found and asks again.
    server.discovery->serverName = "renamed";
    client.front->RefshClientDiscovery();
    // The map is empty at once, because a new answer can arrive only when the engines are stepped
    // again.
    EXPECT_TRUE(client.front->discoveredServers.Empty());
    ASSERT_TRUE(StepUntil({&server.m, &client.m}, [&] { return client.changes.size() == 2; }));
    ASSERT_EQ(client.front->discoveredServers.Size(), 1u);
    EXPECT_EQ(client.front->discoveredServers.begin()->server.ServerName, "renamed");

    client.front->StopClientDiscover();
    EXPECT_FALSE(client.discovery->IsRunning());
    // Stopping forgets the found servers as well as ending the search.
    EXPECT_TRUE(client.front->discoveredServers.Empty());
    EXPECT_EQ(client.m.log->Count(LogLevel::Error), 0);
}

TEST(ServerDiscovery, RefreshingOutsideClientModeEmptiesTheMapAndIsRefused) {
    Root peer(UdpPeer::FreePort());
    // Raised by hand, the event fills the map although no search is running, so the refresh has an
    // entry to remove before its broadcast is refused.
    peer.discovery->serverFound.Invoke({0x0A000002, 47777}, {7777, "A"});
    peer.front->RefshClientDiscovery();
    EXPECT_TRUE(peer.front->discoveredServers.Empty());
    EXPECT_EQ(peer.m.log->Count("Cannot send client broadcast while not running in client mode. Call StartClient first."),
              1);
}

TEST(ServerDiscovery, WithoutLanDiscoveryItLogsOnceAndDoesNothing) {
    ManualEngine m;
    SceneObject& root = m.engine->CreateObject("NetworkManager");
    ServerDiscovery& front = root.AddComponent<ServerDiscovery>();
    front.StrarClientDiscovery();
    front.RefshClientDiscovery();
    front.StopClientDiscover();
    // Three calls leave a single error line, so the missing component is not reported again on
    // each use.
    EXPECT_EQ(m.log->Count(LogLevel::Error), 1);
}

}  // namespace
}  // namespace arena
