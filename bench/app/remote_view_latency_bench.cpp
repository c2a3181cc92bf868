// Input to remote view over loopback, on real time: a dedicated server and two clients, each paced
// as the executable paces it (the server's 10 ms headless frames, the clients' 60 Hz frames), all
// stepped on this thread. The owner's stick is pushed at a random moment; the latency is the time
// until the other client's frame first shows the character away from where it stood.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "bench/app/game_process.h"
#include "platform/net/replicated_object.h"
#include "platform/ui/joystick.h"
#include "player/player_move.h"

namespace arena::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTrials = 40;
// A remote copy this far from where the character stood has visibly started to move.
constexpr float kMovedDistance = 0.01f;
constexpr double kGoalTicks = 2.0;
constexpr double kGoalExtraMs = 5.0;

struct Paced {
    GameProcess* game;
    Clock::duration frame;
    Clock::time_point next;
};

struct Session {
    GameProcess server{false, false};
    GameProcess owner{false, false};
    GameProcess observer{false, false};
    std::vector<Paced> paced;

    Session() {
        const auto now = Clock::now();
        paced = {{&server, std::chrono::milliseconds(10), now},
                 {&owner, std::chrono::microseconds(16667), now},
                 {&observer, std::chrono::microseconds(16667), now}};
    }
    // Runs every due frame until the deadline; after each observer frame, stop() may end the run.
    template <typename Stop>
    bool RunUntil(Clock::time_point deadline, Stop stop) {
        while (Clock::now() < deadline) {
            Clock::time_point soonest = deadline;
            for (Paced& peer : paced) {
                if (Clock::now() >= peer.next) {
                    peer.game->Step(0.0);
                    peer.next += peer.frame;
                    if (peer.game == &observer && stop()) return true;
                }
                soonest = std::min(soonest, peer.next);
            }
            std::this_thread::sleep_until(soonest);
        }
        return false;
    }
    void Run(Clock::duration duration) {
        RunUntil(Clock::now() + duration, [] { return false; });
    }
    // The observer's copy of the owner's character.
    SceneObject* RemoteCopy() const {
        const NetworkClient* local = owner.Runtime().LocalClient();
        if (local == nullptr) return nullptr;
        ReplicatedObject* copy = observer.Runtime().GetPlayerObject(local->clientId);
        return copy != nullptr ? &copy->Object() : nullptr;
    }
    Joystick* OwnerStick() const {
        GameManager* match = GameManager::Singleton(*owner.engine);
        SceneObject* stick = match != nullptr ? match->joystick.Get() : nullptr;
        return stick != nullptr ? stick->GetComponent<Joystick>() : nullptr;
    }
};

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void BM_InputToRemoteView(benchmark::State& state) {
    Session session;
    if (!session.server.Serve(1) || !session.owner.Join(session.server.Port()) ||
        !session.observer.Join(session.server.Port())) {
        state.SkipWithError("the session did not start");
        return;
    }
    const bool joined = session.RunUntil(Clock::now() + std::chrono::seconds(20), [&] {
        return session.owner.InMatch() && session.OwnerStick() != nullptr && session.RemoteCopy() != nullptr;
    });
    if (!joined) {
        state.SkipWithError("the clients did not join the match");
        return;
    }
    session.Run(std::chrono::seconds(1));

    std::mt19937 random(7);
    std::uniform_int_distribution<int> phaseMicroseconds(0, 50000);
    std::vector<double> latencies;
    int missed = 0;
    float direction = 1.0f;
    for (auto _ : state) {
        // Standing still long enough for every copy to settle where the character stands.
        session.OwnerStick()->Inject(glm::vec2(0.0f));
        session.Run(std::chrono::milliseconds(600) + std::chrono::microseconds(phaseMicroseconds(random)));
        SceneObject* copy = session.RemoteCopy();
        if (copy == nullptr) {
            state.SkipWithError("the owner's character is gone");
            return;
        }
        const glm::vec3 rest = copy->transform.Position();
        session.OwnerStick()->Inject(glm::vec2(direction, 0.0f));
        const auto pushed = Clock::now();
        const bool seen = session.RunUntil(pushed + std::chrono::seconds(1), [&] {
            return glm::distance(copy->transform.Position(), rest) > kMovedDistance;
        });
        const std::chrono::duration<double> latency = Clock::now() - pushed;
        state.SetIterationTime(latency.count());
        if (seen) {
            latencies.push_back(latency.count() * 1000.0);
        } else {
            ++missed;
        }
        session.Run(std::chrono::milliseconds(200));
        direction = -direction;
    }
    session.OwnerStick()->Inject(glm::vec2(0.0f));
    if (latencies.empty()) {
        state.SkipWithError("the movement was never seen");
        return;
    }
    const double tickMs = 1000.0 / session.server.Runtime().transformTickRate;
    const double worst = *std::max_element(latencies.begin(), latencies.end());
    double sum = 0.0;
    for (const double value : latencies) sum += value;
    state.counters["mean_ms"] = sum / static_cast<double>(latencies.size());
    state.counters["p50_ms"] = Percentile(latencies, 0.5);
    state.counters["p95_ms"] = Percentile(latencies, 0.95);
    state.counters["max_ms"] = worst;
    state.counters["max_ticks"] = worst / tickMs;
    state.counters["tick_ms"] = tickMs;
    state.counters["max_ms_goal"] = kGoalTicks * tickMs + kGoalExtraMs;
    state.counters["max_ticks_goal"] = kGoalTicks + kGoalExtraMs / tickMs;
    state.counters["missed"] = missed;
}
BENCHMARK(BM_InputToRemoteView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kTrials);

}  // namespace
}  // namespace arena::bench
