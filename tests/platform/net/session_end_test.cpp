/*
 * Connects peers over loopback and checks the cause and detail that LastSessionEnd gives once a
 * client has stopped. Each test sets limits, versions or timeouts before starting the peers, then
 * steps them until IsListening turns false, since the result is read only after that. A name that
 * cannot be resolved is the exception: StartClient itself fails, so nothing is stepped.
 */
#include <gtest/gtest.h>

#include "net_test_harness.h"
#include "tests/platform/discovery/udp_peer.h"

namespace arena {
namespace {

using net_testing::NetPeer;
using net_testing::StartHostWith;
using net_testing::StepUntil;

TEST(SessionEnd, AClientKnowsWhyItsSessionEnded) {
    struct Case {
        const char* name;
        // Runs before the host starts, so a changed version or limit is already in place when the
        // client asks to join.
        std::function<void(NetPeer& server, NetPeer& client)> arrange;
        // Run once the client is in (or gave up), before waiting for its end.
        std::function<void(NetPeer& server, NetPeer& client)> act;
        // The detail depends on the cause: a version mismatch carries kProtocolVersion, not the
        // client's 99, and a full server carries its limit, here 0.
        SessionEnd expected;
        // Whether onConnectionLost fires, exactly once; a client that shuts itself down gets no
        // call.
        bool notified;
    };
    const auto nothing = [](NetPeer&, NetPeer&) {};
    const Case cases[] = {
        {"other version", [](NetPeer&, NetPeer& client) { client.runtime->protocolVersion = 99; }, nothing,
         {SessionEndCause::VersionMismatch, net_protocol::kProtocolVersion}, true},
        {"server full", [](NetPeer& server, NetPeer&) { server.transport->maxConnections = 0; }, nothing,
         {SessionEndCause::ServerFull, 0}, true},
        {"server closed", nothing, [](NetPeer& server, NetPeer&) { server.runtime->Shutdown(); },
         {SessionEndCause::ServerClosed, 0}, true},
        {"sent away", nothing,
         [](NetPeer& server, NetPeer& client) { EXPECT_TRUE(server.runtime->Kick(client.runtime->LocalClientId())); },
         {SessionEndCause::Kicked, 0}, true},
        {"client left", nothing, [](NetPeer&, NetPeer& client) { client.runtime->Shutdown(); },
         {SessionEndCause::Left, 0}, false},
    };
    for (const Case& c : cases) {
        NetPeer server;
        NetPeer client;
        int lost = 0;
        client.runtime->onConnectionLost.Subscribe([&] { ++lost; });
        c.arrange(server, client);
        StartHostWith(server, {&client}, true);
        // A refused client never becomes connected, so the wait also ends when it stops listening;
        // otherwise the first two cases would fail here.
        ASSERT_TRUE(StepUntil({&server, &client},
                              [&] { return client.runtime->IsConnectedClient() || !client.runtime->IsListening(); }))
            << c.name;
        c.act(server, client);
        ASSERT_TRUE(StepUntil({&server, &client}, [&] { return !client.runtime->IsListening(); })) << c.name;
        EXPECT_EQ(client.runtime->LastSessionEnd().cause, c.expected.cause) << c.name;
        EXPECT_EQ(client.runtime->LastSessionEnd().detail, c.expected.detail) << c.name;
        EXPECT_EQ(lost, c.notified ? 1 : 0) << c.name;
    }
}

TEST(SessionEnd, AServerOverItsLimitRefusesTheNextClientWithTheLimitAndKeepsTheOthers) {
    NetPeer server;
    NetPeer in;
    NetPeer over;
    server.transport->maxConnections = 1;
    StartHostWith(server, {&in}, true);
    ASSERT_TRUE(StepUntil({&server, &in}, [&] { return in.runtime->IsConnectedClient(); }));
    // Joins by hand after the first client is in, so the single place is already taken.
    over.transport->SetConnectionData("127.0.0.1", server.transport->BoundPort());
    ASSERT_TRUE(over.runtime->StartClient());
    ASSERT_TRUE(StepUntil({&server, &in, &over}, [&] { return !over.runtime->IsListening(); }));
    EXPECT_EQ(over.runtime->LastSessionEnd().cause, SessionEndCause::ServerFull);
    // The detail follows the configured limit: 1 here, 0 in the table above.
    EXPECT_EQ(over.runtime->LastSessionEnd().detail, 1u);
    EXPECT_EQ(over.CountLines("Connection refused by the server: it is full (1 clients)"), 1u);
    EXPECT_TRUE(in.runtime->IsConnectedClient());
    EXPECT_EQ(server.runtime->ConnectedClientCount(), 1u);
}

TEST(SessionEnd, NobodyListeningTimesOutAndANameOfNoHostFailsAtOnce) {
    NetPeer client;
    // Shortens the wait for a peer that never answers.
    client.runtime->peerTimeoutMs = 400;
    client.transport->SetConnectionData("127.0.0.1", testing::UdpPeer::FreePort());
    ASSERT_TRUE(client.runtime->StartClient());
    ASSERT_TRUE(StepUntil({&client}, [&] { return !client.runtime->IsListening(); }));
    EXPECT_EQ(client.runtime->LastSessionEnd().cause, SessionEndCause::Unreachable);

    // The same runtime is started again after its timeout, and the new cause must replace
    // Unreachable. The .invalid domain is reserved, so the name cannot resolve.
    client.transport->SetConnectionData("no-such-host.invalid", 7777);
    EXPECT_FALSE(client.runtime->StartClient());
    EXPECT_EQ(client.runtime->LastSessionEnd().cause, SessionEndCause::Unresolved);
}

}  // namespace
}  // namespace arena
