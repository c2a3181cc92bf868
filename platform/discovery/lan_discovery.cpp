/*
 * Runs both ends of a UDP search for servers over one non-blocking socket, which Open creates and
 * Stop closes. Each frame Poll reads waiting datagrams into m_Buffer and passes them to
 * HandleRequest in server mode or HandleAnswer in client mode. A request must get through
 * decoding, the rate limits and the transport lookup before an answer goes back to its sender,
 * while an accepted answer is raised through serverFound. SendRequest needs a successful
 * StartClient first. Mode, socket and local port change together, so m_Mode alone tells whether
 * the socket can be used.
 */
#include "platform/discovery/lan_discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/core/engine.h"
#include "platform/core/utf16.h"
#include "platform/discovery/discovery_datagram.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"

namespace arena {
namespace {

// The largest UDP payload over IPv4: a client reads whole answers, whatever their name's length.
constexpr std::size_t kMaxDatagramSize = 65507;
// A request is its header, and whatever follows the header is ignored, so a server reads no
// further.
constexpr std::size_t kRequestReadSize = 64;

std::string ErrnoText(int error) { return std::strerror(error); }

// Sockets take address and port in network byte order, DiscoveryEndpoint keeps host order; Poll
// does the reverse for senders. Port 47777 is 0xBAA1 and goes out as the bytes BA A1.
sockaddr_in ToSockaddr(const DiscoveryEndpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return address;
}

}  // namespace

LanDiscovery::LanDiscovery() {
    const char* fromEnvironment = std::getenv(kBroadcastEnvironmentVariable);
    // A variable set to an empty string counts as unset. It is read once per object, so later
    // changes to the environment do not reach an existing one.
    broadcastAddress = (fromEnvironment != nullptr && *fromEnvironment != '\0') ? fromEnvironment
                                                                                 : kDefaultBroadcastAddress;
}

// OnDestroyed may have stopped it already; a second Stop does nothing because the first left
// m_Socket at -1.
LanDiscovery::~LanDiscovery() { Stop(); }

// Port 0 lets the system pick a free port, so a client can run beside a server on the same
// machine. Answers still arrive, since the server replies to the port the request came from.
bool LanDiscovery::StartClient() { return Open(Mode::Client, 0); }

// Requests are addressed to the discovery port, so the server must hold exactly that one. It is
// read at start: a later change needs another StartServer.
bool LanDiscovery::StartServer() { return Open(Mode::Server, DiscoveryPort()); }

std::uint16_t LanDiscovery::DiscoveryPort() const {
    return GetEngine().PerEngine<LanDiscoveryOverrides>().discoveryPort.value_or(discoveryPort);
}

std::string LanDiscovery::BroadcastAddress() const {
    return GetEngine().PerEngine<LanDiscoveryOverrides>().broadcastAddress.value_or(broadcastAddress);
}

// Works on a local descriptor and fills the members only after each step has succeeded, so a
// failure leaves the object stopped. Whatever ran before is closed either way.
bool LanDiscovery::Open(Mode mode, std::uint16_t port) {
    // Closing first frees the port; otherwise a server restarted on the same port would collide
    // with its own old socket.
    Stop();
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LogError("LanDiscovery: cannot open a UDP socket: " + ErrnoText(errno));
        return false;
    }
    const int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    socklen_t length = sizeof(local);
    // SO_BROADCAST is required before sendto accepts a broadcast address. getsockname must follow
    // bind: it overwrites local with the port really assigned, which differs from the request when
    // that was 0. The chain stops at the first failure, so errno belongs to that call.
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        // Saved first because close may change errno.
        const int error = errno;
        close(fd);
        LogError("LanDiscovery: cannot open UDP port " + std::to_string(port) + ": " + ErrnoText(error));
        return false;
    }
    m_Socket = fd;
    m_LocalPort = ntohs(local.sin_port);
    m_Mode = mode;
    // A UDP read takes a whole datagram off the queue and discards what does not fit, so the short
    // server buffer leaves no remainder for the next read. Sizes seen by HandleRequest therefore
    // end at 64.
    m_Buffer = std::vector<std::uint8_t>(mode == Mode::Server ? kRequestReadSize : kMaxDatagramSize);
    m_SourceAllowances.clear();
    m_TotalAllowance = RateAllowance(kAnswersPerSecond, kAnswerBurst, GetEngine().GetTime().time);
    return true;
}

// m_StartedWithServer is left alone, so a server stopped by hand is not started again by the next
// OnFrame.
void LanDiscovery::Stop() {
    if (m_Socket >= 0) close(m_Socket);
    m_Socket = -1;
    m_LocalPort = 0;
    m_Mode = Mode::Stopped;
}

bool LanDiscovery::SendRequest() {
    if (!IsClient()) {
        LogError("Cannot send client broadcast while not running in client mode. Call StartClient first.");
        return false;
    }
    const std::string address = BroadcastAddress();
    in_addr target{};
    // Only a dotted IPv4 address gives 1. Host names are refused, so no name lookup can hold up
    // the frame.
    if (inet_pton(AF_INET, address.c_str(), &target) != 1) {
        LogError("LanDiscovery: broadcast address \"" + address + "\" is not an IPv4 address");
        return false;
    }
    // inet_pton delivers network byte order, so the address is turned to host order for the
    // endpoint; Send turns it back.
    return Send(EncodeDiscoveryRequest(applicationIdentifier), DiscoveryEndpoint{ntohl(target.s_addr), DiscoveryPort()},
                "request");
}

bool LanDiscovery::Send(const std::vector<std::uint8_t>& datagram, const DiscoveryEndpoint& target,
                        const char* what) {
    const sockaddr_in address = ToSockaddr(target);
    const ssize_t sent = sendto(m_Socket, datagram.data(), datagram.size(), 0,
                                reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (sent < 0) {
        // Kept before the message is built, since the calls in between may change errno.
        const int error = errno;
        // Answers go where requests claim to come from, so a failure can be caused from outside.
        GetEngine().GetLog().ErrorLimited(std::string("LanDiscovery send ") + what,
                                          std::string("LanDiscovery: sending the ") + what + " to " +
                                              target.ToString() + " failed: " + ErrnoText(error));
        return false;
    }
    return true;
}

void LanDiscovery::OnFrame() {
    // The flag is set before StartServer and whatever its result, so a port that cannot be opened
    // is tried once and not every frame. A running client holds the automatic start back until it
    // stops.
    if (startWithServer && !m_StartedWithServer && !IsRunning()) {
        const NetworkRuntime* runtime = Runtime();
        if (runtime != nullptr && runtime->IsServer()) {
            m_StartedWithServer = true;
            StartServer();
        }
    }
    Poll();
}

void LanDiscovery::OnDestroyed() { Stop(); }

void LanDiscovery::Poll() {
    // IsRunning is tested again before each read because a serverFound listener may call Stop,
    // which leaves no socket to read from.
    for (int read = 0; read < kMaxDatagramsPerFrame && IsRunning(); ++read) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t size = recvfrom(m_Socket, m_Buffer.data(), m_Buffer.size(), 0,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (size < 0) {
            // EAGAIN and EWOULDBLOCK mean the queue is empty and EINTR that the call was
            // interrupted, so none is logged. After any failed read the rest waits for the next
            // frame.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                GetEngine().GetLog().ErrorLimited("LanDiscovery receive", "LanDiscovery: receiving failed: " + ErrnoText(errno));
            }
            break;
        }
        const DiscoveryEndpoint sender{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
        // A view into m_Buffer, valid only until the next read overwrites it. An empty datagram
        // has size 0 and still goes to the handler.
        const std::span<const std::uint8_t> datagram(m_Buffer.data(), static_cast<std::size_t>(size));
        if (IsServer()) {
            HandleRequest(datagram, sender);
        } else {
            HandleAnswer(datagram, sender);
        }
    }
    GetEngine().GetLog().FlushLimited();
}

void LanDiscovery::HandleRequest(std::span<const std::uint8_t> datagram, const DiscoveryEndpoint& sender) {
    switch (ReadDiscoveryRequest(datagram, applicationIdentifier)) {
        case DiscoveryReadStatus::Accepted:
            break;
        // Dropped without a log line, and before MayAnswer, so they use up no allowance.
        case DiscoveryReadStatus::ForeignApplication:
        case DiscoveryReadStatus::OtherKind:
            return;
        case DiscoveryReadStatus::TruncatedHeader:
        case DiscoveryReadStatus::TruncatedPayload: {
            // A request is 9 bytes, so a truncated one has one of nine sizes: a key each.
            const std::string size = std::to_string(datagram.size());
            GetEngine().GetLog().ErrorLimited("LanDiscovery truncated request " + size,
                                              "LanDiscovery: dropped a truncated request of " + size + " bytes from " +
                                                  sender.ToString());
            return;
        }
    }
    if (!MayAnswer(sender.address)) {
        GetEngine().GetLog().WarningLimited(
            "LanDiscovery unanswered", "LanDiscovery: too many requests; not answering " + sender.ToString());
        return;
    }
    // Looked up for each request, so the answer carries the port the transport has at that moment.
    const NetworkRuntime* runtime = Runtime();
    const UdpTransport* transport = runtime != nullptr ? runtime->GetTransport() : nullptr;
    if (transport == nullptr) {
        GetEngine().GetLog().ErrorLimited("LanDiscovery no transport",
                                          "LanDiscovery: no network runtime with a transport next to it, so the "
                                          "request from " + sender.ToString() + " is not answered");
        return;
    }
    // The port in the answer is the game's, not the discovery port. The address is not part of it;
    // the client takes that from the datagram's sender.
    const DiscoveredServer answer{transport->connectionData.port, AnsweredName()};
    Send(EncodeDiscoveryAnswer(applicationIdentifier, answer), sender, "answer");
}

void LanDiscovery::HandleAnswer(std::span<const std::uint8_t> datagram, const DiscoveryEndpoint& sender) {
    // Filled by the decoder and passed on only when the status is Accepted, so listeners never see
    // a partly read answer.
    DiscoveredServer server;
    switch (ReadDiscoveryAnswer(datagram, applicationIdentifier, server)) {
        case DiscoveryReadStatus::Accepted:
            serverFound.Invoke(sender, server);
            return;
        case DiscoveryReadStatus::ForeignApplication:
        case DiscoveryReadStatus::OtherKind:
            return;
        case DiscoveryReadStatus::TruncatedHeader:
            GetEngine().GetLog().ErrorLimited("LanDiscovery truncated answer header",
                                              "LanDiscovery: dropped an answer of " + std::to_string(datagram.size()) +
                                                  " bytes from " + sender.ToString() + ": the header is incomplete");
            return;
        case DiscoveryReadStatus::TruncatedPayload:
            GetEngine().GetLog().ErrorLimited("LanDiscovery truncated answer",
                                              "LanDiscovery: dropped an answer of " + std::to_string(datagram.size()) +
                                                  " bytes from " + sender.ToString() +
                                                  ": the port or server name is incomplete");
            return;
    }
}

bool LanDiscovery::MayAnswer(std::uint32_t sourceAddress) {
    const double now = GetEngine().GetTime().time;
    auto found = m_SourceAllowances.find(sourceAddress);
    if (found == m_SourceAllowances.end()) {
        // Bounds the table at 1024 sources. When none can be forgotten, a new source is refused
        // while those already listed can still be answered.
        if (m_SourceAllowances.size() >= kMaxTrackedSources) {
            // Sources whose allowance has refilled are as good as new: forget them.
            std::erase_if(m_SourceAllowances, [now](const auto& entry) { return entry.second.Full(now); });
            if (m_SourceAllowances.size() >= kMaxTrackedSources) return false;
        }
        found = m_SourceAllowances.emplace(sourceAddress, RateAllowance(kAnswersPerSourcePerSecond, kAnswerBurstPerSource, now)).first;
    }
    // A source is charged only for an answer that really goes out.
    RateAllowance probe = found->second;
    if (!probe.Take(now)) return false;
    // Asked after the source's own limit, so a source that has used up its share does not drain
    // the total. If the total refuses, the changed copy is dropped and the source loses nothing.
    if (!m_TotalAllowance.Take(now)) return false;
    found->second = probe;
    return true;
}

std::string LanDiscovery::AnsweredName() const {
    std::u16string units = Utf8ToUtf16(serverName);
    if (units.size() <= kMaxServerNameUnits) return serverName;
    // Counted in UTF-16 units, not bytes or characters. Fourteen letters and an emoji make 16
    // units; unit 14 is the emoji's first half, so keep drops from 15 to 14 and the emoji goes
    // entirely.
    std::size_t keep = kMaxServerNameUnits;
    // Never half a surrogate pair.
    if (units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) --keep;
    units.resize(keep);
    return Utf16ToUtf8(units);
}

// Null when this object has no such component, so callers check before use.
NetworkRuntime* LanDiscovery::Runtime() const { return Object().GetComponent<NetworkRuntime>(); }

void LanDiscovery::LogError(const std::string& text) const { GetEngine().GetLog().Error(text); }

}  // namespace arena
