#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace arena {

// How a relay spoils the traffic of each direction. Every datagram that is not lost takes
// delay ± jitter (uniform); a held-back one takes reorderHold more, so later ones overtake it.
struct ImpairmentSettings {
    double lossProbability = 0.0;
    double duplicateProbability = 0.0;
    double reorderProbability = 0.0;
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds jitter{0};
    std::chrono::milliseconds reorderHold{50};
    std::uint64_t seed = 1;

    // Why these settings cannot be used, or empty when they can.
    std::string Problem() const;
};

// What one direction of a relay did. At rest, forwarded == received - dropped - discarded + duplicated.
struct ImpairmentCounters {
    std::uint64_t received = 0;
    std::uint64_t forwarded = 0;
    std::uint64_t dropped = 0;
    std::uint64_t duplicated = 0;
    std::uint64_t reordered = 0;
    // Lost by the relay itself, not by chance: it was full (clients or queue) or a send failed.
    std::uint64_t discarded = 0;
};

// A UDP relay between clients and one server that impairs both directions. Each client source
// address gets its own upstream socket, so the server still sees one peer per client. It runs on
// a thread of its own in real time; each client and direction draws from its own generator seeded
// from the settings, so the n-th datagram of a client's direction meets the same fate every run.
class ImpairmentRelay {
public:
    enum class Direction { ToServer, ToClient };

    // Bounds on what strangers can make the relay hold.
    static constexpr std::size_t kMaxClients = 64;
    static constexpr std::size_t kMaxQueuedBytes = 16 << 20;

    ImpairmentRelay() = default;
    ImpairmentRelay(const ImpairmentRelay&) = delete;
    ImpairmentRelay& operator=(const ImpairmentRelay&) = delete;
    ~ImpairmentRelay() { Stop(); }

    // Binds listenAddress:listenPort (0: any free port) and relays to serverAddress:serverPort,
    // all IPv4 dotted addresses. Returns false with a reason in error.
    bool Start(const ImpairmentSettings& settings, const std::string& serverAddress, std::uint16_t serverPort,
               std::string& error, const std::string& listenAddress = "127.0.0.1", std::uint16_t listenPort = 0);
    // Ends the thread at once; datagrams still queued are discarded.
    void Stop();

    bool IsRunning() const { return m_Thread.joinable(); }
    std::uint16_t ListenPort() const { return m_ListenPort; }
    ImpairmentCounters Counters(Direction direction) const;

private:
    using Clock = std::chrono::steady_clock;

    struct Client {
        int upstream = -1;
        sockaddr_in address{};
        std::mt19937_64 toServer;
        std::mt19937_64 toClient;
    };
    struct Queued {
        int socket = -1;
        sockaddr_in to{};
        Direction direction = Direction::ToServer;
        std::vector<std::uint8_t> bytes;
    };

    void Run();
    void Receive(int socket, Client* from);
    Client* ClientFor(const sockaddr_in& address);
    void Impair(const std::vector<std::uint8_t>& bytes, int socket, const sockaddr_in& to, Direction direction,
                std::mt19937_64& dice);
    void SendDue(Clock::time_point now);
    void CloseSockets();
    ImpairmentCounters& CountersOf(Direction direction);

    ImpairmentSettings m_Settings;
    sockaddr_in m_Server{};
    int m_Listen = -1;
    int m_Wake = -1;
    std::uint16_t m_ListenPort = 0;
    std::thread m_Thread;

    // Owned by the relay thread while it runs.
    std::map<std::tuple<std::uint32_t, std::uint16_t>, Client> m_Clients;
    // By due time, then arrival, so datagrams due at once keep their order.
    std::map<std::tuple<Clock::time_point, std::uint64_t>, Queued> m_Queue;
    std::uint64_t m_NextOrder = 0;
    std::size_t m_QueuedBytes = 0;
    std::vector<std::uint8_t> m_Buffer = std::vector<std::uint8_t>(65536);

    mutable std::mutex m_CountersMutex;
    ImpairmentCounters m_ToServer;
    ImpairmentCounters m_ToClient;
};

}  // namespace arena
