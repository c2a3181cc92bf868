// What one client flooding the game's own server costs the others: 20,000 fire requests (or
// 20,000 transform batches) from one client while another plays. Reports the longest frame of
// the server and of the playing client while the flood lasts, how long until the flooder is
// sent away, and how much the process's resident memory grew (the flooder's own queue of
// unsent messages, in this same process, included).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "tests/combat/combat_peer.h"
#include "tests/support/flood_client.h"
#include "tests/support/hostile_client.h"

namespace arena {
namespace {

using Clock = std::chrono::steady_clock;
using combat_testing::CombatPeer;

constexpr int kFlood = 20000;

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double Timed(CombatPeer& peer) {
    const auto start = Clock::now();
    peer.Step();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Flood(benchmark::State& state) {
    const bool transforms = state.range(0) == 1;
    double longestServer = 0.0;
    double longestPlayer = 0.0;
    double untilDropped = 0.0;
    double grown = 0.0;
    for (auto _ : state) {
        CombatPeer server;
        CombatPeer player;
        CombatPeer flooderPeer;
        test_support::HostileClient flooder(flooderPeer);
        test_support::StartHostWith(server, {&player, &flooderPeer}, true);
        test_support::StepUntil({&server, &player, &flooderPeer}, [&] { return flooder.Character() != nullptr; });
        test_support::StepAll({&server, &player, &flooderPeer}, 50);
        const double before = ResidentMegabytes();
        if (transforms) {
            test_support::FloodClient(flooderPeer)
                .Repeat(test_support::FloodClient::Transform(flooder.Character()->NetworkObjectId(), glm::vec3(1.0f)), 1,
                        kFlood);
        } else {
            for (int i = 0; i < kFlood; ++i) flooder.Fire(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f), 1);
        }
        const auto start = Clock::now();
        double peak = before;
        while (flooderPeer.runtime->IsListening() && Clock::now() - start < std::chrono::seconds(10)) {
            flooderPeer.Step();
            longestServer = std::max(longestServer, Timed(server));
            longestPlayer = std::max(longestPlayer, Timed(player));
            peak = std::max(peak, ResidentMegabytes());
        }
        untilDropped = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        grown = std::max(grown, peak - before);
        if (flooderPeer.runtime->LastSessionEnd().cause != SessionEndCause::Flooded || !player.runtime->IsConnectedClient()) {
            state.SkipWithError("the flooder was not sent away for flooding, or the player lost its place");
        }
    }
    state.counters["longest_server_frame_ms"] = longestServer;
    state.counters["longest_player_frame_ms"] = longestPlayer;
    state.counters["flooder_dropped_after_ms"] = untilDropped;
    state.counters["resident_growth_mb"] = grown;
}
BENCHMARK(Flood)->Arg(0)->Arg(1)->ArgName("transforms")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace arena
