/*
 * Gives tests a bare loopback socket that sends whatever bytes it is given and returns what
 * arrives together with the sender's port. The constructor binds it to a port chosen by the
 * system, which FreePort also uses to find an unused one. Neither sending nor a plain Receive
 * waits, so a test can poll between engine steps.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace arena::testing {

// A plain UDP socket on 127.0.0.1 that plays the other side of a discovery exchange.
class UdpPeer {
public:
    struct Datagram {
        std::vector<std::uint8_t> bytes;
        std::uint16_t fromPort = 0;
    };

    UdpPeer() {
        m_Socket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local = Loopback(0);
        bind(m_Socket, reinterpret_cast<const sockaddr*>(&local), sizeof(local));
        // Binding to port 0 made the system choose, so the real port has to be read back.
        socklen_t length = sizeof(local);
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&local), &length);
        m_Port = ntohs(local.sin_port);
    }
    // The object owns the descriptor, and a copy would close it a second time.
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;
    ~UdpPeer() { close(m_Socket); }

    std::uint16_t Port() const { return m_Port; }

    void SendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes) const {
        const sockaddr_in target = Loopback(port);
        sendto(m_Socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    }

    // Waits up to timeoutMs for a datagram.
    std::optional<Datagram> Receive(int timeoutMs = 0) const {
        pollfd waiting{m_Socket, POLLIN, 0};
        // A timeout gives 0 and an error -1, and both mean no datagram. With the default of 0 this
        // is a single look.
        if (poll(&waiting, 1, timeoutMs) <= 0) return std::nullopt;
        // Larger than a UDP payload can be over IPv4, so nothing is cut. An empty datagram comes
        // back as a Datagram with no bytes, which differs from nullopt.
        std::vector<std::uint8_t> buffer(65536);
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t size =
            recvfrom(m_Socket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (size < 0) return std::nullopt;
        buffer.resize(static_cast<std::size_t>(size));
        return Datagram{std::move(buffer), ntohs(from.sin_port)};
    }

    // A UDP port that was free a moment ago: every test gets its own, so parallel runs never meet.
    static std::uint16_t FreePort() {
        // Closed on return, after its port has been read, so the caller can bind that port.
        UdpPeer probe;
        return probe.Port();
    }

    static sockaddr_in Loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

private:
    int m_Socket = -1;
    std::uint16_t m_Port = 0;
};

}  // namespace arena::testing
