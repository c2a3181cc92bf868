/*
 * Encodes and reads the datagrams by which a searching device and a serving one find each other.
 * Both encoders write the shared header first, and both readers check it through ReadHeader before
 * anything else, so foreign or mismatched datagrams are turned away before their payload is
 * touched. The status tells the caller why a datagram was refused.
 */
#include "platform/discovery/discovery_datagram.h"

#include <string>
#include <utility>

#include "platform/net/payload_reader.h"
#include "platform/net/payload_writer.h"

namespace arena {
namespace {

void WriteHeader(PayloadWriter& writer, std::int64_t applicationIdentifier, DiscoveryMessageType type) {
    writer.WriteUInt64(static_cast<std::uint64_t>(applicationIdentifier));
    writer.WriteByte(static_cast<std::uint8_t>(type));
}

// The identifier is compared before the type byte is read, so a stranger's 8-byte datagram
// is dropped silently rather than reported as short.
DiscoveryReadStatus ReadHeader(PayloadReader& reader, std::int64_t applicationIdentifier,
                               DiscoveryMessageType expected) {
    std::uint64_t identifier = 0;
    if (!reader.ReadUInt64(identifier)) return DiscoveryReadStatus::TruncatedHeader;
    // The cast back to signed restores the bits WriteHeader cast to unsigned, so negative
    // identifiers compare correctly.
    if (static_cast<std::int64_t>(identifier) != applicationIdentifier) return DiscoveryReadStatus::ForeignApplication;
    std::uint8_t type = 0;
    // Reached with our own identifier but nothing after it, so exactly eight bytes count as a
    // truncated header.
    if (!reader.ReadByte(type)) return DiscoveryReadStatus::TruncatedHeader;
    if (type != static_cast<std::uint8_t>(expected)) return DiscoveryReadStatus::OtherKind;
    return DiscoveryReadStatus::Accepted;
}

}  // namespace

std::vector<std::uint8_t> EncodeDiscoveryRequest(std::int64_t applicationIdentifier) {
    PayloadWriter writer;
    WriteHeader(writer, applicationIdentifier, DiscoveryMessageType::Request);
    return writer.Take();
}

std::vector<std::uint8_t> EncodeDiscoveryAnswer(std::int64_t applicationIdentifier, const DiscoveredServer& server) {
    PayloadWriter writer;
    WriteHeader(writer, applicationIdentifier, DiscoveryMessageType::Answer);
    writer.WriteUInt16(server.Port);
    // For a three-letter ASCII name the answer takes 21 bytes: 8 and 1 for the header, 2 for the
    // port, 4 for the count and 6 for the units.
    writer.WriteCountedText(server.ServerName);
    return writer.Take();
}

DiscoveryReadStatus ReadDiscoveryRequest(std::span<const std::uint8_t> datagram, std::int64_t applicationIdentifier) {
    PayloadReader reader(datagram);
    return ReadHeader(reader, applicationIdentifier, DiscoveryMessageType::Request);
}

DiscoveryReadStatus ReadDiscoveryAnswer(std::span<const std::uint8_t> datagram, std::int64_t applicationIdentifier,
                                        DiscoveredServer& server) {
    PayloadReader reader(datagram);
    const DiscoveryReadStatus header = ReadHeader(reader, applicationIdentifier, DiscoveryMessageType::Answer);
    if (header != DiscoveryReadStatus::Accepted) return header;
    // Reading into locals keeps the caller's server unchanged when the port arrives but the name
    // is cut short.
    std::uint16_t port = 0;
    std::string name;
    // The reader checks the name's count against the bytes left before it allocates.
    if (!reader.ReadUInt16(port) || !reader.ReadCountedText(name)) return DiscoveryReadStatus::TruncatedPayload;
    server.Port = port;
    server.ServerName = std::move(name);
    return DiscoveryReadStatus::Accepted;
}

}  // namespace arena
