#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

#include "app/player_template.h"
#include "platform/core/capture_log_sink.h"
#include "platform/core/engine.h"
#include "platform/core/manual_clock.h"
#include "platform/net/network_runtime.h"
#include "platform/net/network_transform.h"
#include "platform/net/replicated_object.h"
#include "platform/net/udp_transport.h"
#include "platform/physics/physics_world.h"

namespace arena::test_support {

// Each peer saves its settings in a folder of its own, so no test sees another's.
inline std::filesystem::path FreshPrefsDirectory() {
    static int counter = 0;
    const auto path = std::filesystem::temp_directory_path() /
                      ("arena-test-peer-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(path);
    return path;
}

// One game instance of a multi-peer test: an engine on a manual clock with physics and a captured
// log, watched (running the presentation step) unless told otherwise. The harness registers its
// templates and scenes and loads the first scene before it adds the network root.
struct GamePeer {
    explicit GamePeer(bool presentation = true) : prefs(FreshPrefsDirectory()) {
        EngineConfig config;
        config.presentation = presentation;
        auto manual = std::make_unique<ManualClock>();
        clock = manual.get();
        config.clock = std::move(manual);
        config.prefsDirectory = prefs;
        engine = std::make_unique<Engine>(std::move(config));
        log = std::make_shared<CaptureLogSink>();
        engine->GetLog().AddSink(log);
        engine->AddSystem(std::make_unique<PhysicsWorld>(*engine));
    }
    GamePeer(const GamePeer&) = delete;
    GamePeer& operator=(const GamePeer&) = delete;
    ~GamePeer() {
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(prefs, ignored);
    }

    // The persistent "NetworkManager", aimed at loopback; each client gets the game's character.
    void AddNetworkRoot() {
        SceneObject& root = engine->CreateObject("NetworkManager");
        engine->MarkPersistent(root);
        transport = &root.AddComponent<UdpTransport>();
        runtime = &root.AddComponent<NetworkRuntime>();
        runtime->defaultPlayerTemplate = Template::IdOf(PlayerTemplateTuning::kName);
        transport->SetConnectionData("127.0.0.1", 0);
    }

    void Step(double seconds = 0.02) {
        clock->AdvanceSeconds(seconds);
        engine->Tick();
    }

    std::filesystem::path prefs;
    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<CaptureLogSink> log;
    UdpTransport* transport = nullptr;
    NetworkRuntime* runtime = nullptr;
};

// Moves an object a client owns as a placement of the server's: the server expects the jump (as
// it does a spawn it sends) and the owner makes it; its states there are then no refused move.
inline void PlaceOwned(const GamePeer& server, const GamePeer& owner, NetworkObjectId id, const glm::vec3& position) {
    if (ReplicatedObject* copy = server.runtime->FindSpawned(id)) {
        if (auto* sync = copy->Object().GetComponent<NetworkTransform>()) sync->ExpectPlacement(position);
    }
    if (ReplicatedObject* own = owner.runtime->FindSpawned(id)) {
        own->GetTransform().Teleport(position, own->GetTransform().Rotation());
    }
}

// Steps every peer in turn, one frame each, with a short real pause so datagrams move on.
inline void StepAll(std::initializer_list<GamePeer*> peers, int frames = 1, double seconds = 0.02) {
    for (int i = 0; i < frames; ++i) {
        for (GamePeer* peer : peers) peer->Step(seconds);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Steps until the condition holds or the real-time budget runs out; returns the condition.
inline bool StepUntil(std::initializer_list<GamePeer*> peers, const std::function<bool()>& condition,
                      double realSeconds = 10.0, double seconds = 0.02) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        for (GamePeer* peer : peers) peer->Step(seconds);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Starts the server side (a host unless dedicated) and connects each client to its port; true when
// every start went through.
inline bool StartHostWith(GamePeer& host, std::initializer_list<GamePeer*> clients, bool dedicated = false) {
    const bool started = dedicated ? host.runtime->StartServer() : host.runtime->StartHost();
    if (!started) return false;
    const std::uint16_t port = host.transport->BoundPort();
    bool connecting = true;
    for (GamePeer* client : clients) {
        client->transport->SetConnectionData("127.0.0.1", port);
        connecting = client->runtime->StartClient() && connecting;
    }
    return connecting;
}

}  // namespace arena::test_support
