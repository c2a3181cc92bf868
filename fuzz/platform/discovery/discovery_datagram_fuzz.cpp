// Feeds arbitrary datagrams to both LAN discovery readers, once with a fixed identifier and once
// with the identifier taken from the input's own first bytes, so the payload checks are reached
// without the fuzzer having to guess 8 bytes first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/discovery/discovery_datagram.h"

namespace {

constexpr std::int64_t kIdentifier = 0x4E414C616E657241;

void ReadBoth(std::span<const std::uint8_t> datagram, std::int64_t identifier) {
    arena::ReadDiscoveryRequest(datagram, identifier);
    arena::DiscoveredServer server;
    if (arena::ReadDiscoveryAnswer(datagram, identifier, server) != arena::DiscoveryReadStatus::Accepted) return;
    // What was read must survive being written and read again unchanged.
    const auto again = arena::EncodeDiscoveryAnswer(identifier, server);
    arena::DiscoveredServer reread;
    if (arena::ReadDiscoveryAnswer(again, identifier, reread) != arena::DiscoveryReadStatus::Accepted ||
        !(reread == server)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    ReadBoth(datagram, kIdentifier);
    if (size >= sizeof(std::int64_t)) {
        std::int64_t own;
        std::memcpy(&own, data, sizeof(own));  // wire and host are both little-endian
        ReadBoth(datagram, own);
    }
    return 0;
}
