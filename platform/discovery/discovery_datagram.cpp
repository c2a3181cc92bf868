#include "platform/discovery/discovery_datagram.h"

#include <string>

#include "platform/core/utf16.h"

namespace arena {
namespace {

template <class T>
void PutLittleEndian(std::vector<std::uint8_t>& out, T value) {
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        bits = static_cast<std::make_unsigned_t<T>>(bits >> 8);
    }
}

template <class T>
T GetLittleEndian(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) {
        bits = static_cast<std::make_unsigned_t<T>>((bits << 8) | bytes[at + i]);
    }
    return static_cast<T>(bits);
}

std::vector<std::uint8_t> Header(std::int64_t applicationIdentifier, DiscoveryMessageType type) {
    std::vector<std::uint8_t> out;
    out.reserve(kDiscoveryHeaderSize);
    PutLittleEndian(out, applicationIdentifier);
    out.push_back(static_cast<std::uint8_t>(type));
    return out;
}

DiscoveryReadStatus ReadHeader(std::span<const std::uint8_t> datagram, std::int64_t applicationIdentifier,
                               DiscoveryMessageType expected) {
    if (datagram.size() < sizeof(std::int64_t)) return DiscoveryReadStatus::TruncatedHeader;
    if (GetLittleEndian<std::int64_t>(datagram, 0) != applicationIdentifier) {
        return DiscoveryReadStatus::ForeignApplication;
    }
    if (datagram.size() < kDiscoveryHeaderSize) return DiscoveryReadStatus::TruncatedHeader;
    if (datagram[8] != static_cast<std::uint8_t>(expected)) return DiscoveryReadStatus::OtherKind;
    return DiscoveryReadStatus::Accepted;
}

}  // namespace

std::vector<std::uint8_t> EncodeDiscoveryRequest(std::int64_t applicationIdentifier) {
    return Header(applicationIdentifier, DiscoveryMessageType::Request);
}

std::vector<std::uint8_t> EncodeDiscoveryAnswer(std::int64_t applicationIdentifier, const DiscoveredServer& server) {
    const std::u16string name = Utf8ToUtf16(server.ServerName);
    std::vector<std::uint8_t> out = Header(applicationIdentifier, DiscoveryMessageType::Answer);
    out.reserve(kDiscoveryAnswerFixedSize + 2 * name.size());
    PutLittleEndian(out, server.Port);
    PutLittleEndian(out, static_cast<std::uint32_t>(name.size()));
    for (const char16_t unit : name) PutLittleEndian(out, static_cast<std::uint16_t>(unit));
    return out;
}

DiscoveryReadStatus ReadDiscoveryRequest(std::span<const std::uint8_t> datagram, std::int64_t applicationIdentifier) {
    return ReadHeader(datagram, applicationIdentifier, DiscoveryMessageType::Request);
}

DiscoveryReadStatus ReadDiscoveryAnswer(std::span<const std::uint8_t> datagram, std::int64_t applicationIdentifier,
                                        DiscoveredServer& server) {
    const DiscoveryReadStatus header = ReadHeader(datagram, applicationIdentifier, DiscoveryMessageType::Answer);
    if (header != DiscoveryReadStatus::Accepted) return header;
    if (datagram.size() < kDiscoveryAnswerFixedSize) return DiscoveryReadStatus::TruncatedPayload;
    const auto port = GetLittleEndian<std::uint16_t>(datagram, kDiscoveryHeaderSize);
    const auto units = GetLittleEndian<std::uint32_t>(datagram, kDiscoveryHeaderSize + 2);
    // Compare before multiplying or allocating: the count is whatever the sender wrote.
    if (units > (datagram.size() - kDiscoveryAnswerFixedSize) / 2) return DiscoveryReadStatus::TruncatedPayload;
    std::u16string name(units, u'\0');
    for (std::uint32_t i = 0; i < units; ++i) {
        name[i] = static_cast<char16_t>(GetLittleEndian<std::uint16_t>(datagram, kDiscoveryAnswerFixedSize + 2 * i));
    }
    server.Port = port;
    server.ServerName = Utf16ToUtf8(name);
    return DiscoveryReadStatus::Accepted;
}

}  // namespace arena
