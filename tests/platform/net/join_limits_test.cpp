/*
 * Runs real ENet connections against a server on loopback to check how it treats connections that
 * open but send no connection request. One test opens sixteen such connections, waits for the
 * server to thin them to its per-address limit, lets a real client join, then waits until the
 * silent ones are timed out. Step drives it: each call advances both peers, drains the strangers'
 * events and sleeps briefly, because ENet runs on real time. The other test checks the
 * close-on-exec flag on the server's and the client's sockets.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/net/net_protocol.h"
#include "platform/net/session_manager.h"
#include "tests/platform/net/net_test_harness.h"

namespace arena {
namespace {

using net_testing::NetPeer;
using Clock = std::chrono::steady_clock;

// An ENet connection that never sends the game's connection request, as a stranger holds one.
struct Stranger {
    // The connect data carries the default ConnectData, so a stranger opens as a game client would
    // and differs in what it leaves unsent afterwards. The handshake moves on as Service is
    // called.
    explicit Stranger(std::uint16_t port) {
        host = enet_host_create(nullptr, 1, net_protocol::kChannelCount, 0, 0);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        enet_host_connect(host, &address, net_protocol::kChannelCount, net_protocol::Encode(net_protocol::ConnectData{}));
    }
    ~Stranger() { enet_host_destroy(host); }
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;

    // A timeout of 0 keeps this from waiting, and the loop drains what has queued up. A received
    // packet belongs to the caller, so it is destroyed here.
    void Service() {
        ENetEvent event;
        while (host != nullptr && enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                dropped = true;
                net_protocol::Decode(event.data, reason);
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
    }

    ENetHost* host = nullptr;
    bool connected = false;
    bool dropped = false;
    net_protocol::DisconnectData reason;
};

class JoinLimits : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.runtime->StartServer()); }

    void Step() {
        server.Step();
        client.Step();
        for (auto& stranger : strangers) stranger->Service();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    bool Until(const std::function<bool()>& condition, double realSeconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(realSeconds);
        while (!condition()) {
            if (Clock::now() > deadline) return false;
            Step();
        }
        return true;
    }
    // Needs both flags: connected stays true after a disconnect, so a stranger that got in and was
    // dropped counts as 0.
    std::size_t Held() const {
        std::size_t held = 0;
        for (const auto& stranger : strangers) held += stranger->connected && !stranger->dropped ? 1 : 0;
        return held;
    }

    NetPeer server{false};
    NetPeer client{false};
    std::vector<std::unique_ptr<Stranger>> strangers;
};

TEST_F(JoinLimits, ARealClientGetsInAtOnceWhileStrangersHoldSilentConnections) {
    for (int i = 0; i < 16; ++i) strangers.push_back(std::make_unique<Stranger>(server.transport->BoundPort()));
    // One address holds only so many connections that have not asked to join; the oldest go.
    ASSERT_TRUE(Until([&] {
        // Waiting for an answer to each stranger matters, since Held passes through the limit on
        // its way up, before the rest have been dealt with.
        std::size_t answered = 0;
        for (const auto& stranger : strangers) answered += stranger->connected || stranger->dropped ? 1 : 0;
        return answered == strangers.size() && Held() == UdpTransport::kHalfOpenPerAddress;
    }, 5.0));

    client.transport->SetConnectionData("127.0.0.1", server.transport->BoundPort());
    const auto start = Clock::now();
    ASSERT_TRUE(client.runtime->StartClient());
    ASSERT_TRUE(Until([&] { return client.runtime->IsConnectedClient(); }, 1.0));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);

    // The silent ones are let go once their time to ask is up; the client stays.
    ASSERT_TRUE(Until([&] { return Held() == 0; }, SessionManager::kRequestSeconds + 3.0));
    for (const auto& stranger : strangers) EXPECT_EQ(stranger->reason.reason, net_protocol::DisconnectReason::JoinTimedOut);
    EXPECT_TRUE(client.runtime->IsConnectedClient());
    EXPECT_EQ(server.runtime->ConnectedClientIds(), (std::vector<ClientId>{client.runtime->LocalClientId()}));
    // One line a second at most for all of them.
    EXPECT_LE(server.CountLinesContaining("silent connection"), 2u);
}

TEST_F(JoinLimits, NoSocketIsHandedOnToChildProcesses) {
    client.transport->SetConnectionData("127.0.0.1", server.transport->BoundPort());
    ASSERT_TRUE(client.runtime->StartClient());
    for (const UdpTransport* transport : {server.transport, client.transport}) {
        const int flags = fcntl(transport->Host()->socket, F_GETFD);
        // fcntl returns -1 on failure, which has every bit set and would pass the flag check
        // below.
        ASSERT_GE(flags, 0);
        EXPECT_TRUE(flags & FD_CLOEXEC);
    }
}

}  // namespace
}  // namespace arena
