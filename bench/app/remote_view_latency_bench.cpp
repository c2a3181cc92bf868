// Input to remote view over loopback, on real time: a dedicated server and two clients, each paced
// as the executable paces it (the server's frames at its network ticks, the clients' 60 Hz frames), all
// stepped on this thread. The owner's stick is pushed at a random moment; the latency runs from the
// owner's first frame that shows its character moving (walking or turning) to the other client's
// first frame that shows it moved. The owner's own response to the stick is reported apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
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
// A character this far from where it stood, or turned this much, has visibly started to move.
constexpr float kMovedDistance = 0.01f;
constexpr float kTurnedDegrees = 1.0f;

struct Pose {
    glm::vec3 position;
    glm::quat rotation;
};
Pose PoseOf(const SceneObject& object) { return {object.transform.Position(), object.transform.Rotation()}; }
bool Moved(const SceneObject& object, const Pose& rest) {
    const Pose now = PoseOf(object);
    const float turned = glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(now.rotation, rest.rotation)))));
    return glm::distance(now.position, rest.position) > kMovedDistance || turned > kTurnedDegrees;
}
constexpr double kGoalTicks = 2.0;
constexpr double kGoalExtraMs = 5.0;

struct Paced {
    GameProcess* game;
    // Zero for a dedicated server, which sleeps as long as its runtime says.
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
        paced = {{&server, Clock::duration::zero(), now},
                 {&owner, std::chrono::microseconds(16667), now},
                 {&observer, std::chrono::microseconds(16667), now}};
    }
    // Runs every due frame until the deadline; after each frame, stop(peer) may end the run.
    template <typename Stop>
    bool RunUntil(Clock::time_point deadline, Stop stop) {
        while (Clock::now() < deadline) {
            Clock::time_point soonest = deadline;
            for (Paced& peer : paced) {
                if (Clock::now() >= peer.next) {
                    peer.game->Step(0.0);
                    if (peer.frame == Clock::duration::zero()) {
                        peer.next = Clock::now() + peer.game->Runtime().UntilServerFrame();
                    } else {
                        peer.next += peer.frame;
                    }
                    if (stop(*peer.game)) return true;
                }
                soonest = std::min(soonest, peer.next);
            }
            std::this_thread::sleep_until(soonest);
        }
        return false;
    }
    void Run(Clock::duration duration) {
        RunUntil(Clock::now() + duration, [](const GameProcess&) { return false; });
    }
    // The owner's character on the owner's side, and the observer's copy of it.
    SceneObject* OwnCharacter() const {
        const NetworkClient* local = owner.Runtime().LocalClient();
        ReplicatedObject* character = local != nullptr ? local->playerObject.Get() : nullptr;
        return character != nullptr ? &character->Object() : nullptr;
    }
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
    const bool joined = session.RunUntil(Clock::now() + std::chrono::seconds(20), [&](const GameProcess&) {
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
    std::vector<double> responses;
    int missed = 0;
    float direction = 1.0f;
    for (auto _ : state) {
        // Standing still long enough for every copy to settle where the character stands, in a
        // level played again once it is over, so that every push meets a character that moves.
        session.OwnerStick()->Inject(glm::vec2(0.0f));
        session.server.KeepPlaying();
        session.Run(std::chrono::milliseconds(600) + std::chrono::microseconds(phaseMicroseconds(random)));
        SceneObject* own = session.OwnCharacter();
        SceneObject* copy = session.RemoteCopy();
        if (own == nullptr || copy == nullptr) {
            state.SkipWithError("the owner's character is gone");
            return;
        }
        const Pose ownRest = PoseOf(*own);
        const Pose copyRest = PoseOf(*copy);
        session.OwnerStick()->Inject(glm::vec2(direction, 0.0f));
        const auto pushed = Clock::now();
        std::optional<Clock::time_point> moved;
        const bool seen = session.RunUntil(pushed + std::chrono::seconds(1), [&](const GameProcess& peer) {
            if (&peer == &session.owner && !moved && Moved(*own, ownRest)) {
                moved = Clock::now();
            }
            return &peer == &session.observer && moved && Moved(*copy, copyRest);
        });
        const auto now = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(now - (moved ? *moved : pushed)).count());
        if (seen) {
            latencies.push_back(std::chrono::duration<double, std::milli>(now - *moved).count());
            responses.push_back(std::chrono::duration<double, std::milli>(*moved - pushed).count());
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
    const double tickMs = 1000.0 / session.server.Runtime().networkTickRate;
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
    state.counters["restarts"] = session.server.restarts;
    state.counters["own_response_p50_ms"] = Percentile(responses, 0.5);
    state.counters["own_response_max_ms"] = *std::max_element(responses.begin(), responses.end());
}
BENCHMARK(BM_InputToRemoteView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kTrials);

}  // namespace
}  // namespace arena::bench
