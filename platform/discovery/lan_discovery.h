#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/discovery/discovered_server.h"
#include "platform/discovery/discovery_endpoint.h"
#include "platform/net/rate_allowance.h"

namespace arena {

class NetworkRuntime;

// What the command line chose for every LanDiscovery of an engine; it beats the scene settings
// and the environment. Kept per engine (Engine::PerEngine).
struct LanDiscoveryOverrides {
    std::optional<std::uint16_t> discoveryPort;
    std::optional<std::string> broadcastAddress;
};

// Finds game servers on the local network. A searching peer (client mode) broadcasts a request;
// a serving peer (server mode) answers each valid request by unicast with its game port and
// name. One non-blocking UDP socket, read each frame on the main thread, so nothing here ever
// waits.
class LanDiscovery : public Component {
public:
    static constexpr std::uint16_t kDefaultDiscoveryPort = 47777;
    // Peers answer and accept only datagrams that carry their own identifier.
    static constexpr std::int64_t kApplicationIdentifier = 0x4E414C616E657241;  // on the wire: "ArenaLAN"
    static constexpr const char* kDefaultServerName = "EnterName";
    static constexpr const char* kDefaultBroadcastAddress = "255.255.255.255";
    static constexpr const char* kBroadcastEnvironmentVariable = "ARENA_DISCOVERY_BROADCAST";
    // A flood of datagrams must not hold up one frame; the rest are read next frame.
    static constexpr int kMaxDatagramsPerFrame = 64;
    // Answers go to addresses a request names, which anybody can forge: each source address
    // gets a few a second and all of them together a bounded number, so the server can be
    // used neither to flood somebody nor to flood itself.
    static constexpr double kAnswersPerSourcePerSecond = 4.0;
    static constexpr double kAnswerBurstPerSource = 8.0;
    static constexpr double kAnswersPerSecond = 32.0;
    static constexpr double kAnswerBurst = 64.0;
    static constexpr std::size_t kMaxTrackedSources = 1024;
    // An answer is at most 15 + 2 * this many bytes, five times a 9-byte request; a longer
    // server name is cut.
    static constexpr std::size_t kMaxServerNameUnits = 15;

    // The broadcast address comes from kBroadcastEnvironmentVariable when that is set.
    LanDiscovery();
    ~LanDiscovery() override;

    // Settings.
    std::uint16_t discoveryPort = kDefaultDiscoveryPort;
    std::int64_t applicationIdentifier = kApplicationIdentifier;
    std::string serverName = kDefaultServerName;
    // Start server mode by itself, once, when the network runtime on this object runs as a server.
    bool startWithServer = true;
    // Where requests go: an IPv4 broadcast (or unicast) address in dotted form.
    std::string broadcastAddress;

    // Each stops whatever ran before. False (with an error line) when the socket cannot be opened.
    bool StartClient();
    bool StartServer();
    // Client mode only: one request to the broadcast address at the discovery port, sent without
    // waiting. False (with an error line) when it could not be sent.
    bool SendRequest();
    void Stop();

    bool IsRunning() const { return m_Mode != Mode::Stopped; }
    bool IsServer() const { return m_Mode == Mode::Server; }
    bool IsClient() const { return m_Mode == Mode::Client; }
    // The settings in force: the engine's LanDiscoveryOverrides where set, else the fields above.
    std::uint16_t DiscoveryPort() const;
    std::string BroadcastAddress() const;
    // The local port of the open socket (0 when stopped).
    std::uint16_t LocalPort() const { return m_LocalPort; }

    // Every valid answer, repeated ones included, with the endpoint it came from.
    Event<const DiscoveryEndpoint&, const DiscoveredServer&> serverFound;

    void OnFrame() override;
    void OnDestroyed() override;

    // Reads what has arrived; the frame hook calls it.
    void Poll();

private:
    enum class Mode { Stopped, Client, Server };

    bool Open(Mode mode, std::uint16_t port);
    void HandleRequest(std::span<const std::uint8_t> datagram, const DiscoveryEndpoint& sender);
    void HandleAnswer(std::span<const std::uint8_t> datagram, const DiscoveryEndpoint& sender);
    bool Send(const std::vector<std::uint8_t>& datagram, const DiscoveryEndpoint& target, const char* what);
    NetworkRuntime* Runtime() const;
    void LogError(const std::string& text) const;
    // Takes one answer from the source's allowance and the total; false when either is spent.
    bool MayAnswer(std::uint32_t sourceAddress);
    // The server name as it goes out: cut to kMaxServerNameUnits, never inside a character.
    std::string AnsweredName() const;

    Mode m_Mode = Mode::Stopped;
    int m_Socket = -1;
    std::uint16_t m_LocalPort = 0;
    bool m_StartedWithServer = false;
    std::vector<std::uint8_t> m_Buffer;
    // Answers each source and everybody together may still get, refilled over game time.
    std::unordered_map<std::uint32_t, RateAllowance> m_SourceAllowances;
    RateAllowance m_TotalAllowance;
};

}  // namespace arena
