// How long a reliable channel can stall on a bad network (10% loss, 100 ± 20 ms each way, some
// duplicates and reordering): pairs of real UdpTransports talk through an ImpairmentRelay,
// sending a reliable message every 20 ms both ways, once with ENet's own doubling retransmission
// waits and once with the transport's limit applied every frame as the runtime does. A stall is
// the longest gap between arrivals of consecutive messages; one message lost a few times running
// holds back everything behind it, so rare long stalls need minutes of traffic to show.
// LOSSY_LINK_SECONDS and LOSSY_LINK_SESSIONS override the length and the number of parallel sessions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/udp_transport.h"
#include "tests/support/impairment_relay.h"

namespace arena {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSendInterval = 0.02;
constexpr auto kFrame = std::chrono::milliseconds(2);

struct SessionResult {
    double maxStall = 0.0;
    double maxLatency = 0.0;
    int disconnects = 0;
    long received = 0;
    std::string error;
};

double EnvironmentOr(const char* name, double fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && text[0] != '\0' ? std::atof(text) : fallback;
}

double Seconds(Clock::time_point at) { return std::chrono::duration<double>(at.time_since_epoch()).count(); }

// Both cases use ENet's own peer timeouts (5 s minimum, 30 s ceiling) so that a long stall is
// measured rather than cut short by the peer being given up.
void ConfigurePeer(ENetPeer* peer) {
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, ENET_PEER_TIMEOUT_MINIMUM, ENET_PEER_TIMEOUT_MAXIMUM);
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

void RunSession(std::uint64_t seed, double seconds, bool limit, SessionResult& result) {
    UdpTransport server;
    server.SetConnectionData("127.0.0.1", 0);
    if (!server.Listen(1, result.error)) return;
    ImpairmentSettings settings;
    settings.lossProbability = 0.1;
    settings.duplicateProbability = 0.02;
    settings.reorderProbability = 0.02;
    settings.delay = std::chrono::milliseconds(100);
    settings.jitter = std::chrono::milliseconds(20);
    settings.seed = seed;
    ImpairmentRelay relay;
    if (!relay.Start(settings, "127.0.0.1", server.BoundPort(), result.error)) {
        server.Close(0, true);
        return;
    }
    UdpTransport client;
    client.SetConnectionData("127.0.0.1", relay.ListenPort());
    if (!client.Connect(1, 0, result.error)) {
        server.Close(0, true);
        return;
    }

    ENetPeer* toClient = nullptr;
    bool connected = false;
    // Per receiving side (server, client): when the last message arrived.
    double lastArrival[2] = {0.0, 0.0};
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    double lastSend = 0.0;
    while (Clock::now() < end && result.disconnects == 0) {
        for (UdpTransport* transport : {&server, &client}) {
            const int side = transport == &server ? 0 : 1;
            ENetEvent event;
            while (enet_host_service(transport->Host(), &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT) {
                    ConfigurePeer(event.peer);
                    if (side == 0) toClient = event.peer;
                    else connected = true;
                } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    double sent = 0.0;
                    std::memcpy(&sent, event.packet->data, sizeof sent);
                    enet_packet_destroy(event.packet);
                    const double now = Seconds(Clock::now());
                    if (lastArrival[side] > 0.0) result.maxStall = std::max(result.maxStall, now - lastArrival[side]);
                    lastArrival[side] = now;
                    result.maxLatency = std::max(result.maxLatency, now - sent);
                    ++result.received;
                } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                    ++result.disconnects;
                }
            }
            if (limit) transport->LimitRetransmitTimeouts();
        }
        const double now = Seconds(Clock::now());
        if (connected && toClient != nullptr && now - lastSend >= kSendInterval) {
            lastSend = now;
            for (ENetPeer* peer : {client.ServerPeer(), toClient}) {
                enet_peer_send(peer, 0, enet_packet_create(&now, sizeof now, ENET_PACKET_FLAG_RELIABLE));
            }
        }
        enet_host_flush(server.Host());
        enet_host_flush(client.Host());
        std::this_thread::sleep_for(kFrame);
    }
    client.Close(0, true);
    relay.Stop();
    server.Close(0, true);
}

void BM_ReliableStall(benchmark::State& state, bool limit) {
    const double seconds = EnvironmentOr("LOSSY_LINK_SECONDS", 60.0);
    const int sessions = std::max(1, static_cast<int>(EnvironmentOr("LOSSY_LINK_SESSIONS", 8.0)));
    std::vector<SessionResult> results(sessions);
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int i = 0; i < sessions; ++i) {
            threads.emplace_back(RunSession, 100 + i, seconds, limit, std::ref(results[i]));
        }
        for (std::thread& thread : threads) thread.join();
    }
    SessionResult worst;
    for (const SessionResult& result : results) {
        if (!result.error.empty()) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        worst.maxStall = std::max(worst.maxStall, result.maxStall);
        worst.maxLatency = std::max(worst.maxLatency, result.maxLatency);
        worst.disconnects += result.disconnects;
        worst.received += result.received;
    }
    state.counters["max_stall_s"] = worst.maxStall;
    state.counters["max_latency_s"] = worst.maxLatency;
    state.counters["disconnects"] = worst.disconnects;
    state.counters["received"] = static_cast<double>(worst.received);
    state.counters["sessions"] = sessions;
    state.counters["session_s"] = seconds;
    if (limit) state.counters["max_stall_s_goal"] = 2.0;
}
BENCHMARK_CAPTURE(BM_ReliableStall, EnetOwnBackoff, false)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReliableStall, WithTransportLimit, true)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace arena
