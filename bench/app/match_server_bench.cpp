// A dedicated server playing the densest level of the catalogue with four bot players (each a
// headless client engine driven by the game's bot) over loopback, on manual clocks. Measures the
// server's whole cost per 20 ms fixed step while ten enemies are alive, and what each client
// receives per second.
//
// Timed: the server's two 10 ms frames of a fixed step, everything its frame loop does in them:
// ENet receive and send, the game's fixed step and frame hooks (match, spawner, enemies, bullets,
// pools, characters), Bullet's step with contact dispatch, routines, and the empty headless render.
// The spawner sends an enemy every 2 s and keeps at most ten alive while the bots kill them, so
// steps with fewer alive run untimed; a cleared or lost level is played again. Bytes are those ENet
// counts as received by each client (its datagrams without UDP and IP headers) over the whole run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bench/app/game_process.h"
#include "enemies/enemy.h"
#include "player/player_move.h"

namespace arena::bench {
namespace {

constexpr int kBots = 4;
constexpr int kAliveEnemies = 10;
constexpr double kFixedStep = 0.02;
// The dedicated server's frame loop runs at 100 frames a second: two frames per fixed step.
constexpr double kServerFrame = 0.01;
constexpr int kMeasuredSteps = 1500;
constexpr double kStepGoalMicroseconds = 400.0;  // 2% of the step
constexpr double kDownstreamGoalBytesPerSecond = 8000.0;

int AliveEnemies(const Engine& engine) {
    int alive = 0;
    for (SceneObject* object : engine.FindWithTag("Enemy")) {
        const Enemy* enemy = object->GetComponent<Enemy>();
        if (enemy != nullptr && !enemy->m_Death && enemy->Health.Value() > 0) ++alive;
    }
    return alive;
}

struct Match {
    GameProcess server{true, false};
    std::vector<std::unique_ptr<GameProcess>> bots;

    // One fixed step of game time for every peer: the server's two frames are timed. Steps keep
    // to real time, as the network's own timers and the server's per-client budgets do.
    std::chrono::nanoseconds Step() {
        const auto start = std::chrono::steady_clock::now();
        if (nextStep < start) nextStep = start;
        server.Step(kServerFrame);
        server.Step(kServerFrame);
        const auto spent = std::chrono::steady_clock::now() - start;
        for (auto& bot : bots) {
            bot->Step(kServerFrame);
            bot->Step(kServerFrame);
        }
        nextStep += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kFixedStep));
        std::this_thread::sleep_until(nextStep);
        return spent;
    }
    // A bot the server sent away (or that lost its link) ends the measurement.
    bool EveryoneConnected() const {
        for (const auto& bot : bots) {
            if (bot->Transport().Host() == nullptr || !bot->Runtime().IsConnectedClient()) return false;
        }
        return true;
    }
    bool EveryoneInMatch() const {
        if (!server.InMatch() || server.Runtime().ConnectedClientCount() != kBots) return false;
        for (const auto& bot : bots) {
            if (!bot->InMatch() || bot->engine->FindWithTag("Player").size() != kBots) return false;
        }
        return true;
    }
    std::chrono::steady_clock::time_point nextStep{};
};

void BM_ServerStepDensestLevel(benchmark::State& state) {
    int cover = 0;
    const int level = DensestLevel(&cover);
    Match match;
    if (!match.server.Serve(level)) {
        state.SkipWithError("the server did not start");
        return;
    }
    for (int i = 0; i < kBots; ++i) {
        match.bots.push_back(std::make_unique<GameProcess>(true, true));
        if (!match.bots.back()->Join(match.server.Port())) {
            state.SkipWithError("a bot did not connect");
            return;
        }
    }
    long long joinSteps = 0;
    for (; joinSteps < 3000 && !match.EveryoneInMatch(); ++joinSteps) match.Step();
    if (!match.EveryoneInMatch()) {
        state.SkipWithError("the bots did not all join the match");
        return;
    }

    std::vector<std::uint64_t> receivedBefore;
    for (auto& bot : match.bots) receivedBefore.push_back(bot->Transport().Host()->totalReceivedData);
    std::vector<double> stepMicroseconds;
    long long unmeasured = 0;
    long long steps = 0;
    for (auto _ : state) {
        // Steps with fewer enemies alive (the spawner sends one every 2 s up to ten) run untimed.
        std::chrono::nanoseconds spent{};
        for (;;) {
            match.server.KeepPlaying();
            const bool full = AliveEnemies(*match.server.engine) == kAliveEnemies;
            spent = match.Step();
            ++steps;
            if (!match.EveryoneConnected()) {
                state.SkipWithError("a bot lost its connection to the server");
                return;
            }
            if (full) break;
            ++unmeasured;
            if (unmeasured > 200000) {
                state.SkipWithError("ten enemies were never alive at once");
                return;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
        stepMicroseconds.push_back(std::chrono::duration<double, std::micro>(spent).count());
    }
    const double seconds = static_cast<double>(steps) * kFixedStep;
    double received = 0.0;
    for (int i = 0; i < kBots; ++i) {
        received += static_cast<double>(match.bots[i]->Transport().Host()->totalReceivedData - receivedBefore[i]);
    }
    std::sort(stepMicroseconds.begin(), stepMicroseconds.end());
    double total = 0.0;
    for (const double value : stepMicroseconds) total += value;
    state.counters["level"] = level;
    state.counters["cover_cells"] = cover;
    state.counters["step_us"] = total / static_cast<double>(stepMicroseconds.size());
    state.counters["step_us_goal"] = kStepGoalMicroseconds;
    state.counters["step_p95_us"] = stepMicroseconds[stepMicroseconds.size() * 95 / 100];
    state.counters["down_B_per_s_per_client"] = received / kBots / seconds;
    state.counters["down_B_per_s_per_client_goal"] = kDownstreamGoalBytesPerSecond;
    state.counters["untimed_steps"] = static_cast<double>(unmeasured);
    state.counters["restarts"] = match.server.restarts;
    // For whoever tunes the traffic: what the server sent over the whole run, join included, by
    // kind and by remote call, before ENet's framing and range coder; ENet's total after both.
    const double runSeconds = static_cast<double>(steps + joinSteps) * kFixedStep;
    const TrafficLog& traffic = match.server.Runtime().Traffic();
    std::fprintf(stderr, "server sent in %.1f s to %d clients: %s\nremote calls: %s\nENet sent %.0f B/s per client\n",
                 runSeconds, kBots, traffic.SentBreakdown().c_str(), traffic.CallBreakdown().c_str(),
                 static_cast<double>(match.server.Transport().Host()->totalSentData) / kBots / runSeconds);
}
BENCHMARK(BM_ServerStepDensestLevel)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kMeasuredSteps);

}  // namespace
}  // namespace arena::bench
