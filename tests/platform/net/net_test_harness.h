#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/capture_log_sink.h"
#include "platform/core/engine.h"
#include "platform/core/manual_clock.h"
#include "platform/net/fixed_text32.h"
#include "platform/net/net_component.h"
#include "platform/net/network_animator_link.h"
#include "platform/net/network_runtime.h"
#include "platform/net/network_transform.h"
#include "platform/net/remote_call_table.h"
#include "platform/net/replicated_object.h"
#include "platform/net/replicated_value.h"
#include "platform/net/udp_transport.h"

namespace arena::net_testing {

// Message ids the probe answers, two of them with the parameters of game calls to exercise real
// payloads. The ids are the probe's own: game classes on the same engine register theirs.
constexpr std::uint32_t kFireServerRpc = 12u;  // vec3, vec3, int32; owner only
constexpr std::uint32_t kPingServerRpc = 11u;  // int32; anyone
constexpr std::uint32_t kShowClientRpc = 13u;  // vec3
constexpr std::uint32_t kTextClientRpc = 14u;  // optional text

// A networked component with one value of each replicated type and a record of what reached it.
class Probe : public NetComponent {
public:
    ReplicatedValue<std::int32_t> health{*this, 10};
    ReplicatedValue<bool> flag{*this, false};
    ReplicatedValue<FixedText32> label{*this, FixedText32()};

    std::vector<std::pair<int, int>> healthChanges;
    std::vector<std::string> calls;
    int spawns = 0;
    int despawns = 0;

    void OnCreate() override {
        health.onValueChanged.Subscribe([this](const std::int32_t& was, const std::int32_t& now) {
            healthChanges.emplace_back(was, now);
        });
    }
    void OnNetSpawn() override { ++spawns; }
    void OnNetDespawn() override { ++despawns; }
};

inline void RegisterProbeCalls(Engine& engine) {
    RemoteCallTable& calls = engine.PerEngine<RemoteCallTable>();
    calls.RegisterServerRpc<Probe, glm::vec3, glm::vec3, std::int32_t>(
        kFireServerRpc, true,
        [](Probe& self, const RemoteCallContext& context, glm::vec3 pos, glm::vec3 rota, std::int32_t type) {
            self.calls.push_back("fire " + std::to_string(context.senderClientId) + " " + std::to_string(pos.x) + " " +
                                 std::to_string(rota.y) + " " + std::to_string(type));
        });
    calls.RegisterServerRpc<Probe, std::int32_t>(
        kPingServerRpc, false, [](Probe& self, const RemoteCallContext& context, std::int32_t value) {
            self.calls.push_back("ping " + std::to_string(context.senderClientId) + " " + std::to_string(value));
        });
    calls.RegisterClientRpc<Probe, glm::vec3>(
        kShowClientRpc, [](Probe& self, glm::vec3 at) { self.calls.push_back("show " + std::to_string(at.x)); });
    calls.RegisterClientRpc<Probe, std::optional<std::string>>(
        kTextClientRpc, [](Probe& self, const std::optional<std::string>& text) {
            self.calls.push_back(text ? "text " + *text : "text none");
        });
}

// Stands in for an animator: records what the link asked of it.
class AnimatorRecord : public Component {
public:
    std::vector<std::string> events;
};

constexpr const char* kCubeTemplate = "Cube";
constexpr const char* kAnimatedTemplate = "Animated";
constexpr const char* kCharacterTemplate = "Character";

// One peer: an engine on a manual clock with a network root object, the test templates and
// two scenes ("Lobby" empty, "Arena" with one scene-placed networked object "Placed").
struct NetPeer {
    // presentation false: an engine nobody watches, as a dedicated server or a bot runs.
    explicit NetPeer(bool presentation = true) {
        EngineConfig config;
        config.presentation = presentation;
        auto manual = std::make_unique<ManualClock>();
        clock = manual.get();
        config.clock = std::move(manual);
        config.prefsDirectory = std::filesystem::temp_directory_path() / "arena-net-test-prefs";
        engine = std::make_unique<Engine>(std::move(config));
        log = std::make_shared<CaptureLogSink>();
        engine->GetLog().AddSink(log);
        RegisterProbeCalls(*engine);
        Templates().Register(Template(kCubeTemplate, [](SceneObject& object) {
            object.AddComponent<ReplicatedObject>();
            object.AddComponent<Probe>();
            object.AddComponent<NetworkTransform>();
        }));
        Templates().Register(Template(kCharacterTemplate, [](SceneObject& object) {
            object.tag = "Player";
            object.AddComponent<ReplicatedObject>();
            object.AddComponent<Probe>();
            object.AddComponent<NetworkTransform>();
        }));
        Templates().Register(Template(kAnimatedTemplate, [](SceneObject& object) {
            object.AddComponent<ReplicatedObject>();
            auto& record = object.AddComponent<AnimatorRecord>();
            auto& link = object.AddComponent<NetworkAnimatorLink>();
            link.setBool = [&record](const std::string& parameter, bool value) {
                record.events.push_back(parameter + (value ? "=true" : "=false"));
            };
            link.play = [&record](const std::string& state) { record.events.push_back("play " + state); };
        }));
        engine->GetScenes().Register("Lobby", 0, [](Engine&) {});
        engine->GetScenes().Register("Arena", 1, [](Engine& built) {
            built.CreateObject("Scenery");
            SceneObject& placed = built.CreateObject("Placed");
            placed.AddComponent<ReplicatedObject>();
            placed.AddComponent<Probe>();
        });
        engine->GetScenes().LoadScene("Lobby");
        SceneObject& root = engine->CreateObject("NetworkManager");
        engine->MarkPersistent(root);
        transport = &root.AddComponent<UdpTransport>();
        runtime = &root.AddComponent<NetworkRuntime>();
        runtime->defaultPlayerTemplate = Template::IdOf(kCharacterTemplate);
        transport->SetConnectionData("127.0.0.1", 0);
    }

    TemplateRegistry& Templates() { return engine->GetTemplates(); }

    void Step(double seconds = 0.02) {
        clock->AdvanceSeconds(seconds);
        engine->Tick();
    }

    // The copy of a spawned object on this peer.
    Probe* ProbeOf(NetworkObjectId id) const {
        ReplicatedObject* object = runtime->FindSpawned(id);
        return object != nullptr ? object->Object().GetComponent<Probe>() : nullptr;
    }

    std::size_t CountLines(const std::string& text) const {
        std::size_t count = 0;
        for (const auto& line : log->lines) {
            if (line.text == text) ++count;
        }
        return count;
    }
    std::size_t CountLinesContaining(const std::string& text) const {
        std::size_t count = 0;
        for (const auto& line : log->lines) {
            if (line.text.find(text) != std::string::npos) ++count;
        }
        return count;
    }
    std::size_t ErrorCount() const {
        std::size_t count = 0;
        for (const auto& line : log->lines) {
            if (line.level == LogLevel::Error) ++count;
        }
        return count;
    }

    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<CaptureLogSink> log;
    UdpTransport* transport = nullptr;
    NetworkRuntime* runtime = nullptr;
};

// Steps every peer in turn, one frame each, with a short real pause so datagrams and ENet's
// own timers move on.
inline void StepAll(std::initializer_list<NetPeer*> peers, int frames = 1, double seconds = 0.02) {
    for (int i = 0; i < frames; ++i) {
        for (NetPeer* peer : peers) peer->Step(seconds);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Steps until the condition holds or the real-time budget runs out; returns the condition.
inline bool StepUntil(std::initializer_list<NetPeer*> peers, const std::function<bool()>& condition,
                      double realSeconds = 5.0, double seconds = 0.02) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        for (NetPeer* peer : peers) peer->Step(seconds);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Puts raw bytes on the wire to a peer, as a misbehaving or foreign program would.
inline void SendRaw(ENetPeer* peer, const std::vector<std::uint8_t>& bytes, std::uint8_t channel = 0) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), channel == 0 ? ENET_PACKET_FLAG_RELIABLE : 0);
    enet_peer_send(peer, channel, packet);
}

// The server's ENet peers of its connected remote clients.
inline std::vector<ENetPeer*> ConnectedPeers(NetPeer& server) {
    std::vector<ENetPeer*> peers;
    ENetHost* host = server.transport->Host();
    for (std::size_t i = 0; i < host->peerCount; ++i) {
        if (host->peers[i].state == ENET_PEER_STATE_CONNECTED) peers.push_back(&host->peers[i]);
    }
    return peers;
}

// Starts the server side and points each client at its port.
inline void StartHostWith(NetPeer& host, std::initializer_list<NetPeer*> clients, bool dedicated = false) {
    const bool started = dedicated ? host.runtime->StartServer() : host.runtime->StartHost();
    if (!started) return;
    const std::uint16_t port = host.transport->BoundPort();
    for (NetPeer* client : clients) {
        client->transport->SetConnectionData("127.0.0.1", port);
        client->runtime->StartClient();
    }
}

// A host and two clients, every character spawned on every peer.
class HostAndTwoClients : public ::testing::Test {
protected:
    void SetUp() override {
        StartHostWith(host, {&first, &second});
        ASSERT_TRUE(StepUntil({&host, &first, &second}, [&] {
            return first.runtime->SpawnedObjects().size() == 3 && second.runtime->SpawnedObjects().size() == 3;
        }));
    }
    NetPeer host;
    NetPeer first;
    NetPeer second;
};

}  // namespace arena::net_testing
