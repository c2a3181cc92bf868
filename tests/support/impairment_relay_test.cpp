/*
 * Runs a real relay between UDP sockets on the loopback interface and checks what arrives against
 * the relay's own counters. Endpoint plays both the clients and the server, numbering each
 * datagram so that loss, copies and order can be read from what it kept. The fixture owns one
 * server and one relay, and its RoundTrip sends in bursts, echoes at the server and waits until
 * both directions have settled. The other tests send directly and watch arrival times, arrival
 * order or the counters. RoundTrip needs the server's record to begin with the relay's current
 * run, because it compares that record's size with the relay's forwarded count.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/impairment_relay.h"

namespace arena {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Direction = ImpairmentRelay::Direction;

// A UDP socket on 127.0.0.1 that keeps what reached it.
class Endpoint {
public:
    struct Datagram {
        std::uint32_t number = 0;
        std::uint16_t fromPort = 0;
        Clock::time_point at;
    };

    Endpoint() {
        // Non-blocking, because Drain reads until the socket is empty and a blocking read would
        // hang there.
        m_Socket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in address = Loopback(0);
        bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Binding to port 0 lets the system pick a free port, and getsockname reads back which one
        // it was. Tests can thus run side by side without fixed ports.
        socklen_t length = sizeof address;
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Endpoint() { close(m_Socket); }

    void Send(std::uint16_t toPort, std::uint32_t number) const {
        const sockaddr_in to = Loopback(toPort);
        sendto(m_Socket, &number, sizeof number, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // Takes in what waits, for up to the given time; each datagram may be answered at once.
    void Drain(std::chrono::milliseconds wait, const std::function<void(const Datagram&)>& answer = {}) {
        pollfd polled{m_Socket, POLLIN, 0};
        // The wait begins anew after each batch, so Drain returns once the socket has been quiet
        // for the whole wait and may take longer in total.
        while (poll(&polled, 1, static_cast<int>(wait.count())) > 0) {
            std::uint32_t number = 0;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            // An empty socket makes recvfrom return -1, which differs from the 4 bytes of a number
            // and leads back to poll.
            while (recvfrom(m_Socket, &number, sizeof number, 0, reinterpret_cast<sockaddr*>(&from), &length) ==
                   sizeof number) {
                received.push_back({number, ntohs(from.sin_port), Clock::now()});
                // The reference points into received and may dangle after the next push_back, so
                // an answer must neither keep it nor add to this endpoint's record.
                if (answer) answer(received.back());
            }
        }
    }
    std::vector<std::uint32_t> Numbers() const {
        std::vector<std::uint32_t> numbers;
        for (const Datagram& datagram : received) numbers.push_back(datagram.number);
        return numbers;
    }

    std::uint16_t port = 0;
    std::vector<Datagram> received;

private:
    static sockaddr_in Loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    int m_Socket = -1;
};

// The counter rule from the header, moved around so that no unsigned subtraction can wrap. With 10
// received, 2 dropped and 3 duplicated, 11 must have been forwarded: 11 + 2 + 0 == 10 + 3. A
// datagram still in the queue leaves the left side short.
bool AtRest(const ImpairmentCounters& counters) {
    return counters.forwarded + counters.dropped + counters.discarded == counters.received + counters.duplicated;
}

class ImpairmentRelayTest : public ::testing::Test {
protected:
    void Start(const ImpairmentSettings& settings) {
        std::string error;
        // The server's port is known by now because Endpoint binds in its constructor.
        ASSERT_TRUE(relay.Start(settings, "127.0.0.1", server.port, error)) << error;
        ASSERT_NE(relay.ListenPort(), 0);
    }
    // Sends the numbers from the client in small bursts, the server echoing each arrival, until
    // everything the relay forwarded has been taken in.
    void RoundTrip(Endpoint& client, std::uint32_t count) {
        // The source port the server sees is the relay's upstream socket for that client, so
        // answering it sends the echo back through the relay to the right client.
        const auto echo = [this](const Endpoint::Datagram& datagram) { server.Send(datagram.fromPort, datagram.number); };
        // Counters and records keep growing when a test calls this twice on one relay, so progress
        // is measured from these starting values. In the second call of the first test, sentBefore
        // is 30.
        const std::uint64_t sentBefore = relay.Counters(Direction::ToServer).received;
        const std::uint64_t backBefore = relay.Counters(Direction::ToClient).forwarded;
        const std::size_t keptBefore = client.received.size();
        for (std::uint32_t number = 0; number < count; ++number) {
            client.Send(relay.ListenPort(), number);
            // Waits after each tenth number and after the last one: 120 numbers make twelve
            // bursts, 5 make one. Few datagrams are in flight at a time, which makes it unlikely
            // that a full socket buffer adds losses of its own.
            if (number % 10 == 9 || number + 1 == count) {
                // Running out of time only ends the wait for this burst. The callers' own
                // comparisons then show what is missing.
                const auto deadline = Clock::now() + 10s;
                while (Clock::now() < deadline) {
                    server.Drain(5ms, echo);
                    client.Drain(5ms);
                    const ImpairmentCounters up = relay.Counters(Direction::ToServer);
                    const ImpairmentCounters down = relay.Counters(Direction::ToClient);
                    // Follows the burst around the loop: the relay took in every number sent,
                    // nothing is queued either way, the server has read all that was forwarded,
                    // its echoes have reached the relay, and the client has read those that came
                    // through. If 3 of the first 10 are lost and 2 doubled, the server reads 9 and
                    // the relay must take in 9 echoes.
                    if (up.received == sentBefore + number + 1 && AtRest(up) && AtRest(down) &&
                        server.received.size() == up.forwarded && down.received == up.forwarded &&
                        client.received.size() - keptBefore == down.forwarded - backBefore) {
                        break;
                    }
                }
            }
        }
    }

    Endpoint server;
    // Declared after the server, so it is destroyed first and its thread has ended before the
    // server's socket closes.
    ImpairmentRelay relay;
};

TEST_F(ImpairmentRelayTest, UnimpairedRelayPassesEverythingBothWaysAndKeepsClientsApart) {
    Start({});
    Endpoint first;
    Endpoint second;
    // The second client starts only when the first has finished, so the first 30 arrivals at the
    // server belong to one client and the last 30 to the other. The port checks below depend on
    // this.
    RoundTrip(first, 30);
    RoundTrip(second, 30);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t number = 0; number < 30; ++number) expected.push_back(number);
    EXPECT_EQ(first.Numbers(), expected);
    EXPECT_EQ(second.Numbers(), expected);
    ASSERT_EQ(server.received.size(), 60u);
    // Each client has its own upstream socket, and only the relay is seen by the server.
    const std::uint16_t firstSeenAs = server.received.front().fromPort;
    const std::uint16_t secondSeenAs = server.received.back().fromPort;
    EXPECT_NE(firstSeenAs, secondSeenAs);
    for (const std::uint16_t seen : {firstSeenAs, secondSeenAs}) {
        EXPECT_NE(seen, first.port);
        EXPECT_NE(seen, second.port);
    }
    for (std::size_t i = 0; i < 60; ++i) EXPECT_EQ(server.received[i].fromPort, i < 30 ? firstSeenAs : secondSeenAs);
    for (const Direction direction : {Direction::ToServer, Direction::ToClient}) {
        const ImpairmentCounters counters = relay.Counters(direction);
        EXPECT_EQ(counters.received, 60u);
        EXPECT_EQ(counters.forwarded, 60u);
        EXPECT_EQ(counters.dropped + counters.duplicated + counters.reordered + counters.discarded, 0u);
    }
}

// How often each number reached the server and, echoed, the client, for one seed.
constexpr std::uint32_t kFatesCount = 120;

// Index is the number sent, value is how often it arrived. A number doubled on the way up is
// echoed twice and each echo can be doubled again, so atClient can reach 4 where atServer reaches
// 2.
struct Fates {
    std::vector<int> atServer;
    std::vector<int> atClient;
    bool operator==(const Fates&) const = default;
};

TEST_F(ImpairmentRelayTest, SameSeedMeansSameLossesAndDuplicatesBothWays) {
    // Starts the same relay afresh for each seed, so counters and random draws have to begin again
    // with every Start. The client is a new socket each time, so its fates must not depend on its
    // port.
    const auto run = [this](std::uint64_t seed) {
        ImpairmentSettings settings;
        settings.lossProbability = 0.3;
        settings.duplicateProbability = 0.3;
        settings.seed = seed;
        Start(settings);
        // RoundTrip compares the size of this record with the forwarded count of the current run,
        // so arrivals from the previous run would keep it waiting until its deadline.
        server.received.clear();
        Endpoint client;
        RoundTrip(client, kFatesCount);
        Fates fates{std::vector<int>(kFatesCount), std::vector<int>(kFatesCount)};
        for (const std::uint32_t number : server.Numbers()) ++fates.atServer.at(number);
        for (const std::uint32_t number : client.Numbers()) ++fates.atClient.at(number);
        // The counters tell what happened: each copy that did not arrive was dropped, each second
        // copy was a duplicate.
        const ImpairmentCounters up = relay.Counters(Direction::ToServer);
        EXPECT_EQ(up.received, kFatesCount);
        EXPECT_EQ(up.dropped, static_cast<std::uint64_t>(std::count(fates.atServer.begin(), fates.atServer.end(), 0)));
        EXPECT_EQ(up.duplicated,
                  static_cast<std::uint64_t>(std::count(fates.atServer.begin(), fates.atServer.end(), 2)));
        // About 36 losses and 25 duplicates are expected from 120 numbers: 0.3 of all, then 0.3 of
        // the 84 that survive. The floor of 10 makes sure the comparison between runs has
        // something to compare.
        EXPECT_GT(up.dropped, 10u);
        EXPECT_GT(up.duplicated, 10u);
        EXPECT_EQ(client.received.size(), relay.Counters(Direction::ToClient).forwarded);
        relay.Stop();
        return fates;
    };
    const Fates first = run(7);
    EXPECT_EQ(run(7), first);
    // Without a differing seed, a relay that ignored its seed would pass the check above.
    EXPECT_NE(run(8), first);
}

TEST_F(ImpairmentRelayTest, DelaysStayWithinMeanAndJitter) {
    ImpairmentSettings settings;
    settings.delay = 80ms;
    settings.jitter = 40ms;
    Start(settings);
    Endpoint client;
    constexpr std::uint32_t kCount = 40;
    std::vector<Clock::time_point> sent;
    for (std::uint32_t number = 0; number < kCount; ++number) {
        // Stamped before the send, so the measured delay includes the send itself and cannot come
        // out shorter than what the relay added.
        sent.push_back(Clock::now());
        client.Send(relay.ListenPort(), number);
    }
    const auto deadline = Clock::now() + 10s;
    while (server.received.size() < kCount && Clock::now() < deadline) server.Drain(10ms);
    ASSERT_EQ(server.received.size(), kCount);
    // Both start beyond the other end of the plausible range, so the first datagram replaces them.
    std::chrono::duration<double, std::milli> shortest = 1h;
    std::chrono::duration<double, std::milli> longest = 0ms;
    for (const Endpoint::Datagram& datagram : server.received) {
        // Jitter can change the order of arrival, so the send time is looked up by number and not
        // by position.
        const std::chrono::duration<double, std::milli> delay = datagram.at - sent.at(datagram.number);
        shortest = std::min(shortest, delay);
        longest = std::max(longest, delay);
    }
    // Never early; late only by what a busy machine adds to waking up; spread by the jitter.
    EXPECT_GE(shortest.count(), 40.0);
    EXPECT_LE(longest.count(), 120.0 + 250.0);
    // Delays may lie between 80 - 40 and 80 + 40 ms, a range of 80. A spread over half of that
    // rules out a constant delay.
    EXPECT_GT((longest - shortest).count(), 40.0);
    EXPECT_EQ(relay.Counters(Direction::ToServer).forwarded, kCount);
}

TEST_F(ImpairmentRelayTest, HeldBackDatagramsAreOvertakenByLaterOnes) {
    ImpairmentSettings settings;
    settings.delay = 20ms;
    settings.reorderProbability = 0.3;
    // Jitter stays at zero, so datagrams that are not held back keep their order and only held
    // ones can be overtaken. The hold is long compared with the time the whole burst takes to
    // send.
    settings.reorderHold = 200ms;
    Start(settings);
    Endpoint client;
    constexpr std::uint32_t kCount = 30;
    for (std::uint32_t number = 0; number < kCount; ++number) client.Send(relay.ListenPort(), number);
    const auto deadline = Clock::now() + 10s;
    while (server.received.size() < kCount && Clock::now() < deadline) server.Drain(10ms);
    const std::vector<std::uint32_t> numbers = server.Numbers();
    ASSERT_EQ(numbers.size(), kCount);
    std::size_t overtaken = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            // Counts a datagram once if a higher number arrived before it. For the arrivals 0, 2,
            // 3, 1 only the 1 counts, and the break keeps it from counting for both 2 and 3.
            if (numbers[j] > numbers[i]) {
                ++overtaken;
                break;
            }
        }
    }
    const ImpairmentCounters counters = relay.Counters(Direction::ToServer);
    EXPECT_GT(counters.reordered, 3u);
    EXPECT_GT(overtaken, 0u);
    // Can be fewer than the held ones: one held at the end of the burst has no later datagram to
    // overtake it.
    EXPECT_LE(overtaken, counters.reordered);
    EXPECT_EQ(counters.forwarded, kCount);
}

TEST_F(ImpairmentRelayTest, StopsAtOnceWithDatagramsStillQueued) {
    ImpairmentSettings settings;
    // Longer than the 10 s deadline below, so nothing falls due before Stop.
    settings.delay = 30s;
    Start(settings);
    Endpoint client;
    for (std::uint32_t number = 0; number < 20; ++number) client.Send(relay.ListenPort(), number);
    const auto deadline = Clock::now() + 10s;
    // The server sees nothing while all is queued, so the received counter is the sign that the
    // relay has taken the datagrams in.
    while (relay.Counters(Direction::ToServer).received < 20 && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(relay.Counters(Direction::ToServer).received, 20u);
    relay.Stop();
    EXPECT_FALSE(relay.IsRunning());
    EXPECT_EQ(relay.Counters(Direction::ToServer).forwarded, 0u);
    server.Drain(50ms);
    EXPECT_TRUE(server.received.empty());
    // The same relay starts again afterwards.
    Start({});
    RoundTrip(client, 5);
    EXPECT_EQ(client.received.size(), 5u);
}

TEST_F(ImpairmentRelayTest, RefusesSettingsAndAddressesItCannotUse) {
    // Changes one thing in otherwise default settings, so a refusal can be traced to that change.
    const auto with = [](const std::function<void(ImpairmentSettings&)>& change) {
        ImpairmentSettings settings;
        change(settings);
        return settings;
    };
    const struct {
        ImpairmentSettings settings;
        std::string server;
        std::uint16_t port;
        std::string listen;
        // A fragment of the expected error, which shows that the intended check refused the case
        // and not another one.
        std::string problem;
    } cases[] = {
        {with([](auto& s) { s.lossProbability = 1.5; }), "127.0.0.1", 7777, "127.0.0.1", "loss must be"},
        {with([](auto& s) { s.duplicateProbability = -0.1; }), "127.0.0.1", 7777, "127.0.0.1", "duplicate must be"},
        {with([](auto& s) { s.reorderProbability = std::nan(""); }), "127.0.0.1", 7777, "127.0.0.1", "reorder must"},
        {with([](auto& s) { s.delay = -1ms; }), "127.0.0.1", 7777, "127.0.0.1", "delay must be"},
        {with([](auto& s) { s.delay = 10ms;
            // Each value is usable alone, but a delay of 10 ms with 20 ms of jitter could come out
            // at -10 ms.
            s.jitter = 20ms; }), "127.0.0.1", 7777, "127.0.0.1", "jitter must be"},
        {{}, "localhost", 7777, "127.0.0.1", "the server must be"},
        {{}, "127.0.0.1", 0, "127.0.0.1", "the server must be"},
        {{}, "127.0.0.1", 7777, "::1", "cannot listen on"},
    };
    // One relay serves all cases, so each refusal must leave it stopped and ready for another
    // Start.
    for (const auto& testCase : cases) {
        std::string error;
        EXPECT_FALSE(relay.Start(testCase.settings, testCase.server, testCase.port, error, testCase.listen));
        EXPECT_NE(error.find(testCase.problem), std::string::npos) << error;
        EXPECT_FALSE(relay.IsRunning());
    }
}

}  // namespace
}  // namespace arena
