// Downstream traffic per client and the server's cost per transform tick for a match-sized
// load: four players (a host and three clients, every character walking and turning) and
// twenty server-owned objects that move every tick, all over loopback.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/manual_clock.h"
#include "platform/net/network_runtime.h"
#include "platform/net/network_transform.h"
#include "platform/net/replicated_object.h"
#include "platform/net/udp_transport.h"

namespace arena {
namespace {

// The host plays too, so a full match has kClients + 1 = 4 characters.
constexpr int kClients = 3;
constexpr int kMovingObjects = 20;

// One player's whole process in miniature. The raw pointers refer to objects held through the
// engine, so they must not be used after it is gone.
struct Peer {
    Peer() {
        EngineConfig config;
        auto manual = std::make_unique<ManualClock>();
        clock = manual.get();
        config.clock = std::move(manual);
        config.prefsDirectory = std::filesystem::temp_directory_path() / "arena-net-bench-prefs";
        engine = std::make_unique<Engine>(std::move(config));
        // Host and clients register the same names, because the player template is chosen by an id
        // made from its name.
        for (const char* name : {"Character", "Crate"}) {
            engine->GetTemplates().Register(Template(name, [](SceneObject& object) {
                object.AddComponent<ReplicatedObject>();
                object.AddComponent<NetworkTransform>();
            }));
        }
        engine->GetScenes().Register("Arena", 0, [](Engine&) {});
        engine->GetScenes().LoadScene("Arena");
        SceneObject& root = engine->CreateObject("NetworkManager");
        engine->MarkPersistent(root);
        transport = &root.AddComponent<UdpTransport>();
        runtime = &root.AddComponent<NetworkRuntime>();
        runtime->defaultPlayerTemplate = Template::IdOf("Character");
        // Port 0 lets the system pick a free one; clients replace this with the host's bound port
        // before they start.
        transport->SetConnectionData("127.0.0.1", 0);
    }
    void Step(double seconds) {
        clock->AdvanceSeconds(seconds);
        engine->Tick();
    }
    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;
    UdpTransport* transport = nullptr;
    NetworkRuntime* runtime = nullptr;
};

// Keeps x and z within 6 units of the origin while yaw grows by one radian per second. Different
// phases keep the objects apart on the path.
void Move(Transform& transform, double time, float phase) {
    const float t = static_cast<float>(time) + phase;
    transform.SetPosition(glm::vec3(6.0f * std::sin(t), 0.0f, 6.0f * std::cos(0.7f * t)));
    transform.SetRotation(glm::quat(glm::vec3(0.0f, t, 0.0f)));
}

void BM_TransformTick(benchmark::State& state) {
    Peer host;
    std::vector<std::unique_ptr<Peer>> clients;
    host.runtime->StartHost();
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<Peer>());
        clients.back()->transport->SetConnectionData("127.0.0.1", host.transport->BoundPort());
        clients.back()->runtime->StartClient();
    }
    const double tick = 1.0 / host.runtime->networkTickRate;
    // Simulated time does not wait for the sockets, so a short real sleep gives loopback packets
    // time to arrive.
    auto stepAll = [&] {
        host.Step(tick);
        for (auto& client : clients) client->Step(tick);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    };
    // Ready means the host counts four clients, itself included, and each client has spawned four
    // objects. Crates are created only afterwards, as they would upset that exact count.
    for (int frame = 0; frame < 2000; ++frame) {
        bool ready = host.runtime->ConnectedClientCount() == kClients + 1;
        for (auto& client : clients) ready = ready && client->runtime->SpawnedObjects().size() == kClients + 1;
        if (ready) break;
        stepAll();
    }
    std::vector<Transform*> serverMovers;
    for (int i = 0; i < kMovingObjects; ++i) {
        SceneObject& crate = host.engine->CreateInstance(*host.engine->GetTemplates().Find("Crate"));
        crate.GetComponent<ReplicatedObject>()->Spawn(true);
        serverMovers.push_back(&crate.transform);
    }
    // Lets the crates' spawn traffic drain before the byte counters are read, so it stays out of
    // the measured rate.
    for (int frame = 0; frame < 20; ++frame) stepAll();

    // The transport's totals run from its start, so the rate needs a baseline. Both values are
    // unsigned 32-bit, so the difference survives one wrap.
    std::vector<std::uint32_t> receivedBefore;
    for (auto& client : clients) receivedBefore.push_back(client->transport->Host()->totalReceivedData);
    double simulated = 0.0;
    for (auto _ : state) {
        const double now = host.engine->GetTime().time;
        for (int i = 0; i < kMovingObjects; ++i) Move(*serverMovers[i], now, static_cast<float>(i));
        Move(host.runtime->GetPlayerObject(0)->GetTransform(), now, 100.0f);
        host.Step(tick);
        // Only the host's moves and its step are timed. Each client moves its own character in its
        // own engine, off the clock.
        state.PauseTiming();
        for (int i = 0; i < kClients; ++i) {
            Peer& client = *clients[i];
            Move(client.runtime->LocalClient()->playerObject.Get()->GetTransform(), now, 200.0f + i);
            client.Step(tick);
        }
        simulated += tick;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        state.ResumeTiming();
    }
    double received = 0.0;
    for (int i = 0; i < kClients; ++i) received += clients[i]->transport->Host()->totalReceivedData - receivedBefore[i];
    // Divides by simulated seconds, since the loop runs at a different pace from real time: at 50
    // ticks per second, 2000 iterations would count as 40 s.
    state.counters["down_bytes_per_s_per_client"] = received / kClients / simulated;
    state.counters["tick_hz"] = host.runtime->networkTickRate;
    // 20 crates, 3 client characters and the host's own make 24.
    state.counters["moving_objects"] = kMovingObjects + kClients + 1;
}
// A fixed count makes the library run the costly session setup once instead of repeating it while
// searching for an iteration count.
BENCHMARK(BM_TransformTick)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
}  // namespace arena
