/*
 * Runs the discovery component against real UDP sockets on the loopback network, with engines that
 * the tests step by hand. A DiscoveryPeer bundles one engine with the component, while UdpPeer and
 * LoopbackSource play the other side with raw bytes. Delivery takes real time, so a test waits in
 * StepUntil for something it expects and in Settle before checking that nothing more came.
 * Fixtures take a free port first, then build their peers on it and start them in SetUp. Logs
 * belong to each engine, so a test can count one side's lines alone.
 */
#include "platform/discovery/lan_discovery.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/discovery/discovery_datagram.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "tests/platform/core/manual_engine.h"
#include "tests/platform/discovery/udp_peer.h"

namespace arena {
namespace {

using testing::ManualEngine;
using testing::UdpPeer;
using Bytes = std::vector<std::uint8_t>;

// The port a server has to announce. 7777 is 0x1E61, which appears as 0x61, 0x1E in the expected
// answers.
constexpr std::uint16_t kGamePort = 7777;

// One peer: the network root object with its runtime and discovery component.
struct DiscoveryPeer {
    // Turns the automatic start off, so that a test decides when discovery runs and in which mode.
    // The subscription captures this, so a peer has to stay at the address where it was built.
    explicit DiscoveryPeer(std::uint16_t discoveryPort) {
        root.AddComponent<UdpTransport>().connectionData.port = kGamePort;
        runtime = &root.AddComponent<NetworkRuntime>();
        discovery = &root.AddComponent<LanDiscovery>();
        discovery->discoveryPort = discoveryPort;
        discovery->startWithServer = false;
        // Set here, not only by CTest's environment, so no run of this test reaches a real network.
        discovery->broadcastAddress = "127.255.255.255";
        discovery->serverFound.Subscribe(
            [this](const DiscoveryEndpoint& sender, const DiscoveredServer& server) { found.push_back({sender, server}); });
    }

    // Has to come before root, which is created by its engine: members are initialised in the
    // order of their declaration.
    ManualEngine m;
    SceneObject& root = m.engine->CreateObject("NetworkManager");
    NetworkRuntime* runtime = nullptr;
    LanDiscovery* discovery = nullptr;
    // What serverFound reported, in order of arrival and with repeats kept.
    std::vector<std::pair<DiscoveryEndpoint, DiscoveredServer>> found;
};

// Steps every engine until done() holds, giving loopback delivery a moment between frames.
bool StepUntil(std::initializer_list<ManualEngine*> engines, const std::function<bool()>& done) {
    // The limit of 200 frames turns a missing datagram into a failed test instead of a hang. done
    // is asked once a frame, after all the engines have stepped, and not again once it has held,
    // so it may take a datagram off a socket as part of its check.
    for (int frame = 0; frame < 200; ++frame) {
        for (ManualEngine* engine : engines) engine->Step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A few frames for anything stray to arrive and be handled.
void Settle(std::initializer_list<ManualEngine*> engines) {
    // Ten sleeps of at least a millisecond each. There is no event to wait for when a test expects
    // silence, so this time is what gives such a check its meaning.
    for (int frame = 0; frame < 10; ++frame) {
        for (ManualEngine* engine : engines) engine->Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Takes a by value, so the caller's bytes stay as they are and calls can be nested.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kOwnId = EncodeDiscoveryRequest(LanDiscovery::kApplicationIdentifier);  // id bytes + type 0

// Cut from an encoded request instead of written out, so that the tests hold for whatever
// identifier the component uses.
Bytes IdBytes() { return Bytes(kOwnId.begin(), kOwnId.begin() + 8); }

// A running server with an engine of its own. port is declared before server because it is passed
// to its constructor.
struct LanDiscoveryServer : ::testing::Test {
    std::uint16_t port = UdpPeer::FreePort();
    DiscoveryPeer server{port};

    void SetUp() override { ASSERT_TRUE(server.discovery->StartServer()); }

    // Sends bytes from peer and returns what came back, if anything, within a few frames.
    std::optional<UdpPeer::Datagram> Exchange(const UdpPeer& peer, const Bytes& bytes) {
        peer.SendTo(port, bytes);
        std::optional<UdpPeer::Datagram> answer;
        // The lambda stores what Receive gives and tests it in one go. StepUntil returns at the
        // first datagram, so that one is not overwritten; if none comes, the last empty result is
        // returned.
        StepUntil({&server.m}, [&] { return (answer = peer.Receive()).has_value(); });
        return answer;
    }
};

TEST_F(LanDiscoveryServer, AnswersEachRequestOnceAtItsSourcePort) {
    EXPECT_TRUE(server.discovery->IsRunning());
    EXPECT_TRUE(server.discovery->IsServer());
    EXPECT_FALSE(server.discovery->IsClient());
    EXPECT_EQ(server.discovery->LocalPort(), port);

    // Type 1, port 7777 and a count of 9, then the name in 18 bytes: 33 bytes in all.
    const Bytes enterName = Cat(Cat(IdBytes(), {0x01, 0x61, 0x1E, 0x09, 0x00, 0x00, 0x00}),
                                {'E', 0, 'n', 0, 't', 0, 'e', 0, 'r', 0, 'N', 0, 'a', 0, 'm', 0, 'e', 0});
    UdpPeer first, second;
    for (const UdpPeer* peer : {&first, &second}) {
        const auto answer = Exchange(*peer, kOwnId);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->fromPort, port);
        EXPECT_EQ(answer->bytes, enterName);
    }
    // Gives a second answer to the same request time to arrive before the queues are found empty.
    Settle({&server.m});
    EXPECT_FALSE(first.Receive().has_value());
    EXPECT_FALSE(second.Receive().has_value());
    EXPECT_EQ(server.m.log->lines.size(), 0u);
}

TEST_F(LanDiscoveryServer, AnEmptyNameGivesAFifteenByteAnswer) {
    server.discovery->serverName = "";
    UdpPeer peer;
    // The two bytes after the request are extra and must not change the answer.
    const auto answer = Exchange(peer, Cat(kOwnId, {0x55, 0x66}));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->bytes, Cat(IdBytes(), {0x01, 0x61, 0x1E, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(LanDiscoveryServer, ARequestIsAnsweredWhateverTheLengthOfItsTail) {
    server.discovery->serverName = "";
    const Bytes answer = Cat(IdBytes(), {0x01, 0x61, 0x1E, 0x00, 0x00, 0x00, 0x00});
    // With the nine bytes of the request these datagrams are 10, 64, 65, 1009 and 60009 bytes
    // long. The last is still below the 65507 bytes that UDP can carry over IPv4.
    for (const std::size_t tail : {std::size_t{1}, std::size_t{55}, std::size_t{56}, std::size_t{1000}, std::size_t{60000}}) {
        SCOPED_TRACE(tail);
        // A new socket each round starts with an empty queue, so an answer found there belongs to
        // this round.
        UdpPeer peer;
        const auto got = Exchange(peer, Cat(kOwnId, Bytes(tail, 0xA5)));
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->bytes, answer);
    }
    EXPECT_EQ(server.m.log->lines.size(), 0u);
}

TEST_F(LanDiscoveryServer, ForeignOrWrongKindDatagramsAreDroppedSilently) {
    Bytes foreign = kOwnId;
    foreign[3] ^= 0x40;
    UdpPeer peer;
    // In order: a whole request with a foreign identifier, that identifier alone, an answer, and a
    // type that is neither. The second is too short for a request, yet it must not be logged as
    // truncated, because the foreign identifier is noticed first.
    for (const Bytes& datagram : {foreign, Bytes(foreign.begin(), foreign.begin() + 8),
                                  EncodeDiscoveryAnswer(LanDiscovery::kApplicationIdentifier, {1, "x"}),
                                  Cat(IdBytes(), {0x02})}) {
        peer.SendTo(port, datagram);
    }
    Settle({&server.m});
    EXPECT_FALSE(peer.Receive().has_value());
    EXPECT_EQ(server.m.log->lines.size(), 0u);
}

TEST_F(LanDiscoveryServer, TruncatedRequestsAreLoggedAndListeningGoesOn) {
    UdpPeer peer;
    // UDP delivers an empty datagram too, so a read of zero bytes must not be taken for an end of
    // input. The bare identifier is just one byte short of a request.
    for (const Bytes& datagram : {Bytes{}, Bytes{0x41, 0x72, 0x65}, IdBytes()}) peer.SendTo(port, datagram);
    Settle({&server.m});
    EXPECT_FALSE(peer.Receive().has_value());
    EXPECT_EQ(server.m.log->Count(LogLevel::Error), 3);
    EXPECT_TRUE(server.m.log->ContainsSubstring("truncated request of 8 bytes from 127.0.0.1:" +
                                                std::to_string(peer.Port())));
    EXPECT_TRUE(Exchange(peer, kOwnId).has_value());
}

TEST_F(LanDiscoveryServer, ASecondServerOnTheSamePortFailsWithAnError) {
    // Has its own engine and log, so the clash is over the operating system's port and not over
    // state shared inside one engine.
    DiscoveryPeer other(port);
    EXPECT_FALSE(other.discovery->StartServer());
    EXPECT_FALSE(other.discovery->IsRunning());
    EXPECT_EQ(other.m.log->Count(LogLevel::Error), 1);
}

TEST(LanDiscoverySettings, DefaultsAndTheBroadcastAddressFromTheEnvironment) {
    ManualEngine m;
    SceneObject& root = m.engine->CreateObject("NetworkManager");
    LanDiscovery& discovery = root.AddComponent<LanDiscovery>();
    EXPECT_EQ(discovery.discoveryPort, 47777);
    EXPECT_NE(discovery.applicationIdentifier, 0);
    EXPECT_EQ(discovery.serverName, "EnterName");
    EXPECT_TRUE(discovery.startWithServer);
    EXPECT_FALSE(discovery.IsRunning() || discovery.IsServer() || discovery.IsClient());

    const char* fromEnvironment = std::getenv(LanDiscovery::kBroadcastEnvironmentVariable);
    // Copied into a string because setenv and unsetenv may invalidate the pointer that getenv
    // returned. The environment belongs to the whole process, so later tests would see a value
    // left behind here.
    const std::optional<std::string> saved =
        fromEnvironment != nullptr ? std::optional<std::string>(fromEnvironment) : std::nullopt;
    setenv(LanDiscovery::kBroadcastEnvironmentVariable, "127.1.2.255", 1);
    // A new component is added after each change, since the expectation is about the address that
    // a component starts out with.
    EXPECT_EQ(root.AddComponent<LanDiscovery>().broadcastAddress, "127.1.2.255");
    unsetenv(LanDiscovery::kBroadcastEnvironmentVariable);
    EXPECT_EQ(root.AddComponent<LanDiscovery>().broadcastAddress, LanDiscovery::kDefaultBroadcastAddress);
    // If the variable was unset at the start, the unsetenv above has already restored that.
    if (saved) setenv(LanDiscovery::kBroadcastEnvironmentVariable, saved->c_str(), 1);
}

TEST(LanDiscoveryModes, RequestsOutsideClientModeAreRefused) {
    DiscoveryPeer peer(UdpPeer::FreePort());
    const std::string refusal = "Cannot send client broadcast while not running in client mode. Call StartClient first.";
    EXPECT_FALSE(peer.discovery->SendRequest());
    ASSERT_TRUE(peer.discovery->StartServer());
    EXPECT_FALSE(peer.discovery->SendRequest());
    // One refusal from before any start and one from server mode.
    EXPECT_EQ(peer.m.log->Count(refusal), 2);

    // There is no Stop in between: starting client mode takes the place of server mode.
    ASSERT_TRUE(peer.discovery->StartClient());
    EXPECT_TRUE(peer.discovery->IsClient() && peer.discovery->IsRunning() && !peer.discovery->IsServer());
    EXPECT_NE(peer.discovery->LocalPort(), 0);
    peer.discovery->Stop();
    EXPECT_FALSE(peer.discovery->IsRunning() || peer.discovery->IsServer() || peer.discovery->IsClient());
    peer.discovery->Stop();
    // Still the two refusals, so neither the change of mode nor the second Stop logged an error.
    EXPECT_EQ(peer.m.log->Count(LogLevel::Error), 2);
}

TEST(LanDiscoveryModes, ABadBroadcastAddressIsLogged) {
    DiscoveryPeer peer(UdpPeer::FreePort());
    peer.discovery->broadcastAddress = "not-an-address";
    // The address only matters once a request is sent: starting succeeds, sending fails, and the
    // failure leaves client mode on.
    ASSERT_TRUE(peer.discovery->StartClient());
    EXPECT_FALSE(peer.discovery->SendRequest());
    EXPECT_TRUE(peer.m.log->ContainsSubstring("not-an-address"));
    EXPECT_TRUE(peer.discovery->IsClient());
}

TEST(LanDiscoveryModes, StartsServerModeOnceWhenTheRuntimeServes) {
    const std::uint16_t port = UdpPeer::FreePort();
    DiscoveryPeer server(port);
    server.discovery->startWithServer = true;
    // A free port instead of kGamePort, because this test really starts the runtime. It differs
    // from the peer's default, so the answer below also shows that the port is taken from the
    // transport's current setting.
    const std::uint16_t gamePort = UdpPeer::FreePort();
    server.root.GetComponent<UdpTransport>()->SetConnectionData("127.0.0.1", gamePort, "127.0.0.1");
    // The runtime is not serving yet, and startWithServer alone must not start discovery.
    server.m.Step();
    EXPECT_FALSE(server.discovery->IsRunning());

    ASSERT_TRUE(server.runtime->StartServer());
    server.m.Step();
    EXPECT_TRUE(server.discovery->IsServer());
    UdpPeer peer;
    peer.SendTo(port, kOwnId);
    std::optional<UdpPeer::Datagram> answer;
    ASSERT_TRUE(StepUntil({&server.m}, [&] { return (answer = peer.Receive()).has_value(); }));
    DiscoveredServer read;
    ASSERT_EQ(ReadDiscoveryAnswer(answer->bytes, LanDiscovery::kApplicationIdentifier, read),
              DiscoveryReadStatus::Accepted);
    EXPECT_EQ(read, (DiscoveredServer{gamePort, "EnterName"}));

    // Only once in the component's life: a later stop sticks.
    server.discovery->Stop();
    // The runtime is still serving during these frames, so a component that merely looked for a
    // serving runtime would start again here.
    Settle({&server.m});
    EXPECT_FALSE(server.discovery->IsRunning());
    server.runtime->Shutdown();
}

TEST(LanDiscoveryModes, WithoutATransportRequestsAreLoggedAndNotAnswered) {
    ManualEngine m;
    // The object has no UdpTransport, so there is no game port to put into an answer.
    LanDiscovery& discovery = m.engine->CreateObject("NetworkManager").AddComponent<LanDiscovery>();
    discovery.discoveryPort = UdpPeer::FreePort();
    ASSERT_TRUE(discovery.StartServer());
    UdpPeer peer;
    peer.SendTo(discovery.discoveryPort, kOwnId);
    // The error shows that the request has been handled. Only then does it make sense to settle
    // and look for an answer that should not exist.
    ASSERT_TRUE(StepUntil({&m}, [&] { return m.log->Count(LogLevel::Error) == 1; }));
    Settle({&m});
    EXPECT_FALSE(peer.Receive().has_value());
    EXPECT_TRUE(discovery.IsServer());
}

TEST(LanDiscoveryModes, TheEnginesOverridesBeatTheSettings) {
    const std::uint16_t port = UdpPeer::FreePort();
    // Port 1 here, and port 2 with a bad address below, are settings with which the two components
    // would not meet. They find each other only if the overrides win.
    DiscoveryPeer peer(1);
    // Both components live on this engine, so one entry reaches them both and stepping this engine
    // alone moves both sides.
    peer.m.engine->PerEngine<LanDiscoveryOverrides>() = {port, "127.255.255.255"};
    LanDiscovery& searching = peer.m.engine->CreateObject("Searching").AddComponent<LanDiscovery>();
    searching.broadcastAddress = "not-an-address";
    searching.discoveryPort = 2;
    std::vector<DiscoveredServer> found;
    searching.serverFound.Subscribe([&](const DiscoveryEndpoint&, const DiscoveredServer& server) { found.push_back(server); });

    ASSERT_TRUE(peer.discovery->StartServer());
    EXPECT_EQ(peer.discovery->LocalPort(), port);
    EXPECT_EQ(searching.DiscoveryPort(), port);
    EXPECT_EQ(searching.BroadcastAddress(), "127.255.255.255");
    ASSERT_TRUE(searching.StartClient());
    ASSERT_TRUE(searching.SendRequest());
    ASSERT_TRUE(StepUntil({&peer.m}, [&] { return !found.empty(); }));
    EXPECT_EQ(found[0], (DiscoveredServer{kGamePort, "EnterName"}));
}

// A server and a client on separate engines, which can reach each other only through UDP. Both are
// given the same discovery port, but the client can start while the server holds it.
struct LanDiscoveryPair : ::testing::Test {
    std::uint16_t port = UdpPeer::FreePort();
    DiscoveryPeer server{port};
    DiscoveryPeer client{port};

    void SetUp() override {
        // A name outside ASCII, so that each find also passes through the conversion to UTF-16 and
        // back.
        server.discovery->serverName = "\xE6\x88\xBF\xE9\x97\xB4";
        ASSERT_TRUE(server.discovery->StartServer());
        ASSERT_TRUE(client.discovery->StartClient());
    }
};

TEST_F(LanDiscoveryPair, ABroadcastOnTheLoopbackNetworkFindsTheServer) {
    ASSERT_TRUE(client.discovery->SendRequest());
    ASSERT_TRUE(StepUntil({&server.m, &client.m}, [&] { return !client.found.empty(); }));
    // A duplicate answer to the one request would show up here as a second entry.
    Settle({&server.m, &client.m});
    ASSERT_EQ(client.found.size(), 1u);
    EXPECT_EQ(client.found[0].first.ToString(), "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(client.found[0].second, (DiscoveredServer{kGamePort, "\xE6\x88\xBF\xE9\x97\xB4"}));

    // Repeated answers are all reported.
    ASSERT_TRUE(client.discovery->SendRequest());
    ASSERT_TRUE(StepUntil({&server.m, &client.m}, [&] { return client.found.size() == 2; }));
    EXPECT_EQ(client.m.log->lines.size(), 0u);
    EXPECT_EQ(server.m.log->lines.size(), 0u);
}

TEST_F(LanDiscoveryPair, TheClientDropsForeignAnswersSilentlyAndTruncatedOnesWithALine) {
    UdpPeer fake;
    const Bytes answer = EncodeDiscoveryAnswer(LanDiscovery::kApplicationIdentifier, {9000, "EnterName"});
    Bytes foreign = answer;
    foreign[0] ^= 0x01;
    // kOwnId has the right identifier but is a request, which a client has no use for.
    for (const Bytes& datagram : {foreign, kOwnId}) fake.SendTo(client.discovery->LocalPort(), datagram);
    Settle({&client.m});
    EXPECT_TRUE(client.found.empty());
    EXPECT_EQ(client.m.log->lines.size(), 0u);

    // Five bytes end inside the identifier, a short header. Twelve end inside the count, a short
    // payload. The last piece is a single byte, so it is a short header again.
    for (const Bytes& datagram : {Bytes(answer.begin(), answer.begin() + 5), Bytes(answer.begin(), answer.begin() + 12),
                                  Bytes(answer.end() - 1, answer.end())}) {
        fake.SendTo(client.discovery->LocalPort(), datagram);
    }
    Settle({&client.m});
    EXPECT_TRUE(client.found.empty());
    // One line for each way an answer can be cut; the second short header within the second is
    // held back by the rate limit.
    EXPECT_EQ(client.m.log->Count(LogLevel::Error), 2);

    // No request was sent in this test: a well-formed answer with the right identifier is reported
    // all the same.
    fake.SendTo(client.discovery->LocalPort(), answer);
    ASSERT_TRUE(StepUntil({&client.m}, [&] { return !client.found.empty(); }));
    EXPECT_EQ(client.found[0].first.port, fake.Port());
    EXPECT_EQ(client.found[0].second, (DiscoveredServer{9000, "EnterName"}));
}

TEST_F(LanDiscoveryPair, RestartingClientModeLosesAnswersForTheOldSocket) {
    UdpPeer fake;
    fake.SendTo(client.discovery->LocalPort(), EncodeDiscoveryAnswer(LanDiscovery::kApplicationIdentifier, {1, "old"}));
    // No engine steps during this sleep, so the datagram is waiting unread in the old socket when
    // StartClient replaces it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(client.discovery->StartClient());
    Settle({&client.m});
    EXPECT_TRUE(client.found.empty());

    // LocalPort is asked again, as the new socket may have been given another port.
    fake.SendTo(client.discovery->LocalPort(), EncodeDiscoveryAnswer(LanDiscovery::kApplicationIdentifier, {2, "new"}));
    ASSERT_TRUE(StepUntil({&client.m}, [&] { return !client.found.empty(); }));
    EXPECT_EQ(client.found[0].second, (DiscoveredServer{2, "new"}));
}

}  // namespace
}  // namespace arena

namespace arena {
namespace {

// A UDP socket on one address of the loopback network, so a test can speak from many sources.
struct LoopbackSource {
    explicit LoopbackSource(std::uint8_t lastByte) {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl((127u << 24) | lastByte);
        // Kept for the test to assert on, because the fatal assertions of GoogleTest cannot be
        // used in a constructor.
        bound = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
    }
    LoopbackSource(const LoopbackSource&) = delete;
    LoopbackSource& operator=(const LoopbackSource&) = delete;
    ~LoopbackSource() { close(fd); }

    void SendTo(std::uint16_t port, const Bytes& bytes) const {
        const sockaddr_in target = UdpPeer::Loopback(port);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    }
    int Answers() const {
        // Empties the queue while counting, so a second call reports only what came later. The
        // socket does not block, so recv fails once nothing is left and ends the loop. An answer
        // longer than the buffer would be cut but still counted once.
        int count = 0;
        std::uint8_t buffer[512];
        while (recv(fd, buffer, sizeof(buffer), 0) >= 0) ++count;
        return count;
    }

    int fd = -1;
    bool bound = false;
};

// Sends every datagram, a frame's worth at a time, so the server reads them all within a few frames.
void Flood(LanDiscoveryServer& test, const std::function<void()>& sendSome, int rounds) {
    // The server reads between rounds, so the datagrams do not all pile up in its socket buffer.
    // The steps are small because the answer allowance comes back with time.
    for (int round = 0; round < rounds; ++round) {
        sendSome();
        test.server.m.Step(0.001);
    }
    Settle({&test.server.m});
}

TEST_F(LanDiscoveryServer, AFloodFromOneSourceGetsAFewAnswersAndOneLogLine) {
    UdpPeer flooder;
    // Twenty rounds of 50 make 1000 requests from one address.
    Flood(*this, [&] { for (int i = 0; i < 50; ++i) flooder.SendTo(port, kOwnId); }, 20);
    int answers = 0;
    while (flooder.Receive().has_value()) ++answers;
    EXPECT_GE(answers, static_cast<int>(LanDiscovery::kAnswerBurstPerSource));
    EXPECT_LE(answers, static_cast<int>(LanDiscovery::kAnswerBurstPerSource) + 1) << "a second's allowance at most";
    // One line, and a count of the rest should the flood have taken over a second.
    EXPECT_GE(server.m.log->lines.size(), 1u);
    EXPECT_LE(server.m.log->lines.size(), 2u) << "the flood is not a line per request";
    EXPECT_TRUE(server.m.log->ContainsSubstring("too many requests"));

    // The allowance comes back with time.
    server.m.Step(2.0);
    EXPECT_TRUE(Exchange(flooder, kOwnId).has_value());
}

TEST_F(LanDiscoveryServer, ManySourcesTogetherGetNoMoreThanTheTotalAllowance) {
    // Held by pointer because a LoopbackSource can be neither copied nor moved, which a growing
    // vector would require.
    std::vector<std::unique_ptr<LoopbackSource>> sources;
    for (std::uint8_t last = 2; last < 42; ++last) {
        sources.push_back(std::make_unique<LoopbackSource>(last));
        ASSERT_TRUE(sources.back()->bound);
    }
    Flood(*this, [&] { for (const auto& source : sources) source->SendTo(port, kOwnId); }, 10);
    int answers = 0;
    for (const auto& source : sources) answers += source->Answers();
    EXPECT_LE(answers, static_cast<int>(LanDiscovery::kAnswerBurst) + 1);
    EXPECT_GE(answers, static_cast<int>(LanDiscovery::kAnswerBurst) - 1);
    EXPECT_GE(server.m.log->Count(LogLevel::Warning), 1);
    EXPECT_LE(server.m.log->Count(LogLevel::Warning), 2);
}

TEST_F(LanDiscoveryServer, ALongServerNameIsCutSoAnAnswerIsAtMostFiveRequests) {
    server.discovery->serverName = std::string(200, 'x');
    UdpPeer peer;
    const auto answer = Exchange(peer, kOwnId);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->bytes.size(), 15u + 2u * LanDiscovery::kMaxServerNameUnits);
    // Five requests of nine bytes are 45. The fixed fields take 15, which leaves 30 bytes, so
    // kMaxServerNameUnits can be 15 at most.
    EXPECT_LE(answer->bytes.size(), 5u * kOwnId.size());
    DiscoveredServer read;
    ASSERT_EQ(ReadDiscoveryAnswer(answer->bytes, LanDiscovery::kApplicationIdentifier, read), DiscoveryReadStatus::Accepted);
    EXPECT_EQ(read.ServerName, std::string(LanDiscovery::kMaxServerNameUnits, 'x'));

    // Cut between characters: 14 units and a pair that would not fit whole.
    server.discovery->serverName = std::string(14, 'y') + "\xF0\x9F\x8E\xAE";
    // Lets the answer allowance recover, so that the second exchange is not refused for coming too
    // soon.
    server.m.Step(2.0);
    const auto cut = Exchange(peer, kOwnId);
    ASSERT_TRUE(cut.has_value());
    ASSERT_EQ(ReadDiscoveryAnswer(cut->bytes, LanDiscovery::kApplicationIdentifier, read), DiscoveryReadStatus::Accepted);
    // Half a pair would have been read back as U+FFFD after the last y.
    EXPECT_EQ(read.ServerName, std::string(14, 'y'));
}

TEST_F(LanDiscoveryServer, AFloodOfTruncatedRequestsIsLoggedOnceWithACount) {
    UdpPeer flooder;
    const Bytes truncated{0x41, 0x72, 0x65};
    Flood(*this, [&] { for (int i = 0; i < 50; ++i) flooder.SendTo(port, truncated); }, 20);
    EXPECT_FALSE(flooder.Receive().has_value());
    ASSERT_EQ(server.m.log->Count(LogLevel::Error), 1);
    // A second later the count of the rest is written, once.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Settle({&server.m});
    ASSERT_EQ(server.m.log->Count(LogLevel::Error), 2);
    // Of the 1000 datagrams the first made the line and the other 999 were counted. The number is
    // exact, so it relies on the whole flood being read before the first count is written.
    EXPECT_TRUE(server.m.log->ContainsSubstring("(999 more like this)"));
}

}  // namespace
}  // namespace arena
