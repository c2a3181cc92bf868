/*
 * Relays UDP datagrams between clients and one server while losing, doubling, delaying and
 * reordering them as the settings ask. Start checks the settings, opens the sockets and launches a
 * thread that runs until Stop wakes it. That thread waits for datagrams, lets Impair decide the
 * fate of each, and keeps the survivors in a queue ordered by due time, which SendDue empties.
 * Each client gets an upstream socket of its own, so the server sees separate peers and its
 * replies find their way back. Clients and queue belong to the thread while it runs; the counters
 * are shared under a mutex.
 */
#include "tests/support/impairment_relay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace arena {

namespace {

constexpr std::chrono::milliseconds kLongestDelay{60000};

// NaN fails both comparisons and is turned down as well.
bool ValidProbability(double value) { return value >= 0.0 && value <= 1.0; }

bool ParseAddress(const std::string& text, std::uint16_t port, sockaddr_in& out) {
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return inet_pton(AF_INET, text.c_str(), &out.sin_addr) == 1;
}

// Reads errno, so it has to be called before anything else can change it, such as the close after
// a failed bind.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

int OpenListeningSocket(const sockaddr_in& bindTo, std::string& error) {
    // Non-blocking, because Receive reads until nothing is left and must not hang there.
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        error = SystemError("cannot open a UDP socket");
        return -1;
    }
    if (bind(socket, reinterpret_cast<const sockaddr*>(&bindTo), sizeof bindTo) != 0) {
        error = SystemError("cannot bind the UDP socket");
        close(socket);
        return -1;
    }
    return socket;
}

}  // namespace

// Returns an empty string when the settings can be used. Keeping jitter within the delay means
// that no datagram comes due before it arrived.
std::string ImpairmentSettings::Problem() const {
    if (!ValidProbability(lossProbability)) return "loss must be a probability from 0 to 1";
    if (!ValidProbability(duplicateProbability)) return "duplicate must be a probability from 0 to 1";
    if (!ValidProbability(reorderProbability)) return "reorder must be a probability from 0 to 1";
    if (delay.count() < 0 || delay > kLongestDelay) return "delay must be from 0 to 60000 ms";
    if (jitter.count() < 0 || jitter > delay) return "jitter must be from 0 ms to the delay";
    if (reorderHold.count() < 0 || reorderHold > kLongestDelay) return "reorder hold must be from 0 to 60000 ms";
    return {};
}

bool ImpairmentRelay::Start(const ImpairmentSettings& settings, const std::string& serverAddress,
                            std::uint16_t serverPort, std::string& error, const std::string& listenAddress,
                            std::uint16_t listenPort) {
    // Ends an earlier run first, since its thread uses the fields that are set below.
    Stop();
    error = settings.Problem();
    if (!error.empty()) return false;
    if (!ParseAddress(serverAddress, serverPort, m_Server) || serverPort == 0) {
        error = "the server must be an IPv4 address and a port from 1 to 65535, not '" + serverAddress + ":" +
                std::to_string(serverPort) + "'";
        return false;
    }
    sockaddr_in listenAt{};
    if (!ParseAddress(listenAddress, listenPort, listenAt)) {
        error = "cannot listen on '" + listenAddress + "': not an IPv4 address";
        return false;
    }
    m_Listen = OpenListeningSocket(listenAt, error);
    if (m_Listen < 0) return false;
    // With a listen port of 0 the system picks a free one, so the real port is read back from the
    // socket.
    socklen_t length = sizeof listenAt;
    getsockname(m_Listen, reinterpret_cast<sockaddr*>(&listenAt), &length);
    m_ListenPort = ntohs(listenAt.sin_port);
    m_Wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_Wake < 0) {
        error = SystemError("cannot open the relay's wake-up event");
        CloseSockets();
        return false;
    }
    m_Settings = settings;
    {
        std::lock_guard lock(m_CountersMutex);
        m_ToServer = {};
        m_ToClient = {};
    }
    // Settings and server address are read without a lock by the thread, so they must be complete
    // before it starts.
    m_Thread = std::thread([this] { Run(); });
    return true;
}

// Wakes the thread, waits for it to end and then closes the sockets, in that order, so that no
// descriptor is closed while still in use. Calling it again, or before any Start, does no harm.
// Datagrams still queued are dropped without being counted.
void ImpairmentRelay::Stop() {
    if (m_Thread.joinable()) {
        const std::uint64_t one = 1;
        // An eventfd write of 8 bytes cannot fall short.
        [[maybe_unused]] const ssize_t written = write(m_Wake, &one, sizeof one);
        m_Thread.join();
    }
    CloseSockets();
}

ImpairmentCounters ImpairmentRelay::Counters(Direction direction) const {
    std::lock_guard lock(m_CountersMutex);
    return direction == Direction::ToServer ? m_ToServer : m_ToClient;
}

ImpairmentCounters& ImpairmentRelay::CountersOf(Direction direction) {
    return direction == Direction::ToServer ? m_ToServer : m_ToClient;
}

void ImpairmentRelay::CloseSockets() {
    for (auto& [key, client] : m_Clients) close(client.upstream);
    m_Clients.clear();
    m_Queue.clear();
    m_QueuedBytes = 0;
    if (m_Listen >= 0) close(m_Listen);
    if (m_Wake >= 0) close(m_Wake);
    m_Listen = -1;
    m_Wake = -1;
}

void ImpairmentRelay::Run() {
    std::vector<pollfd> polled;
    std::vector<Client*> owners;
    for (;;) {
        polled.assign({{m_Wake, POLLIN, 0}, {m_Listen, POLLIN, 0}});
        // Runs parallel to the polled list; null marks the wake-up event and the listening socket,
        // which belong to no client. New clients may be added while these pointers are in use, so
        // the client map must not move its elements.
        owners.assign(2, nullptr);
        for (auto& [key, client] : m_Clients) {
            polled.push_back({client.upstream, POLLIN, 0});
            owners.push_back(&client);
        }
        timespec wait{};
        timespec* timeout = nullptr;
        if (!m_Queue.empty()) {
            // An overdue datagram would give a negative wait, which ppoll rejects with an error
            // that would end the loop, so the wait is held at zero. With an empty queue the
            // timeout stays null and ppoll waits for a socket.
            const auto left = std::max(Clock::duration::zero(), std::get<0>(m_Queue.begin()->first) - Clock::now());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            // A wait of 1.5 s becomes 1 s and 500000000 ns.
            wait.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
            wait.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
            timeout = &wait;
        }
        // After an interruption the revents are still zero, so the turn reads nothing and goes on
        // to send what is due.
        if (ppoll(polled.data(), polled.size(), timeout, nullptr) < 0 && errno != EINTR) return;
        if (polled[0].revents != 0) return;
        for (std::size_t i = 1; i < polled.size(); ++i) {
            if (polled[i].revents != 0) Receive(polled[i].fd, owners[i]);
        }
        SendDue(Clock::now());
    }
}

void ImpairmentRelay::Receive(int socket, Client* from) {
    // A bounded batch, so a flood on one socket cannot hold back what is due to be sent.
    constexpr int kBatch = 64;
    for (int received = 0; received < kBatch; ++received) {
        sockaddr_in source{};
        socklen_t length = sizeof source;
        const ssize_t size =
            recvfrom(socket, m_Buffer.data(), m_Buffer.size(), 0, reinterpret_cast<sockaddr*>(&source), &length);
        if (size < 0) {
            // A connected socket reports an earlier datagram the server's port refused; go on.
            if (errno == ECONNREFUSED || errno == EINTR) continue;
            return;
        }
        std::vector<std::uint8_t> bytes(m_Buffer.begin(), m_Buffer.begin() + size);
        // Datagrams from the server arrive on a client's own socket and so already have their
        // client; those on the listening socket are matched by source address.
        if (from != nullptr) {
            Impair(bytes, m_Listen, from->address, Direction::ToClient, from->toClient);
        } else if (Client* client = ClientFor(source)) {
            Impair(bytes, client->upstream, m_Server, Direction::ToServer, client->toServer);
        } else {
            std::lock_guard lock(m_CountersMutex);
            ++m_ToServer.received;
            ++m_ToServer.discarded;
        }
    }
}

// Finds the client behind an address, or sets one up on its first datagram. Returns null when the
// relay is full or no upstream socket can be had, and the caller then counts the datagram as
// discarded.
ImpairmentRelay::Client* ImpairmentRelay::ClientFor(const sockaddr_in& address) {
    const auto key = std::make_tuple(address.sin_addr.s_addr, address.sin_port);
    if (auto found = m_Clients.find(key); found != m_Clients.end()) return &found->second;
    if (m_Clients.size() >= kMaxClients) return nullptr;
    // Connected, the socket gets a port of its own and hears the server alone.
    const int upstream = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (upstream < 0) return nullptr;
    if (connect(upstream, reinterpret_cast<const sockaddr*>(&m_Server), sizeof m_Server) != 0) {
        close(upstream);
        return nullptr;
    }
    // The order of arrival is part of the seed, so runs with the same seed repeat their dice only
    // if the clients turn up in the same order.
    const auto index = static_cast<std::uint32_t>(m_Clients.size());
    const auto seed = m_Settings.seed;
    // seed_seq keeps 32 bits of each value, so the 64-bit seed goes in as two halves. The last
    // number gives each direction a sequence of its own.
    std::seed_seq toServer{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32), index, 0u};
    std::seed_seq toClient{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32), index, 1u};
    // The entry is added only once its socket is connected, so CloseSockets finds a valid
    // descriptor in each one.
    Client& client = m_Clients[key];
    client.upstream = upstream;
    client.address = address;
    client.toServer.seed(toServer);
    client.toClient.seed(toClient);
    return &client;
}

void ImpairmentRelay::Impair(const std::vector<std::uint8_t>& bytes, int socket, const sockaddr_in& to,
                             Direction direction, std::mt19937_64& dice) {
    // Every datagram takes the same draws whatever befalls it, so one fate never shifts the next.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double lossRoll = unit(dice);
    const double duplicateRoll = unit(dice);
    const double reorderRoll = unit(dice);
    // One value from -1 up to 1 for each possible copy, drawn even when there is no second copy.
    const double spread[2] = {unit(dice) * 2.0 - 1.0, unit(dice) * 2.0 - 1.0};

    std::lock_guard lock(m_CountersMutex);
    ImpairmentCounters& counters = CountersOf(direction);
    ++counters.received;
    // Rolls run from 0 up to but not including 1, so a probability of 0 loses nothing and 1 loses
    // everything.
    if (lossRoll < m_Settings.lossProbability) {
        ++counters.dropped;
        return;
    }
    const bool duplicate = duplicateRoll < m_Settings.duplicateProbability;
    const bool held = reorderRoll < m_Settings.reorderProbability;
    counters.duplicated += duplicate ? 1 : 0;
    counters.reordered += held ? 1 : 0;
    const auto now = Clock::now();
    const std::chrono::duration<double, std::milli> jitter = m_Settings.jitter;
    for (int copy = 0; copy < (duplicate ? 2 : 1); ++copy) {
        // The limit is checked for each copy, so the first may be queued and the second discarded;
        // the duplicate has been counted by then either way.
        if (m_QueuedBytes + bytes.size() > kMaxQueuedBytes) {
            ++counters.discarded;
            continue;
        }
        // With a delay of 50 ms, a jitter of 10 ms and a roll of 0.25, the spread is -0.5 and the
        // copy is due after 45 ms.
        auto due = now + m_Settings.delay + std::chrono::duration_cast<Clock::duration>(jitter * spread[copy]);
        // Only the first copy is held back, so a duplicate can overtake it.
        if (held && copy == 0) due += m_Settings.reorderHold;
        // The running number keeps keys with the same due time apart and sends them in the order
        // they were queued.
        m_Queue.emplace(std::make_tuple(due, m_NextOrder++), Queued{socket, to, direction, bytes});
        m_QueuedBytes += bytes.size();
    }
}

void ImpairmentRelay::SendDue(Clock::time_point now) {
    while (!m_Queue.empty() && std::get<0>(m_Queue.begin()->first) <= now) {
        const Queued& queued = m_Queue.begin()->second;
        const ssize_t sent = sendto(queued.socket, queued.bytes.data(), queued.bytes.size(), 0,
                                    reinterpret_cast<const sockaddr*>(&queued.to), sizeof queued.to);
        {
            std::lock_guard lock(m_CountersMutex);
            ImpairmentCounters& counters = CountersOf(queued.direction);
            // A failed send is counted as discarded and not tried again, as the entry leaves the
            // queue in both cases.
            ++(sent >= 0 ? counters.forwarded : counters.discarded);
        }
        // The reference points into the queue, so the size has to be taken off before the entry is
        // erased.
        m_QueuedBytes -= queued.bytes.size();
        m_Queue.erase(m_Queue.begin());
    }
}

}  // namespace arena
