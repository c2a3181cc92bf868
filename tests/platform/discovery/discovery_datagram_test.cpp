/*
 * Pins the byte layout of discovery datagrams and the order in which the two readers judge them.
 * Both kinds start with an eight-byte identifier and a type byte, 0 for a request and 1 for an
 * answer. An answer goes on with a two-byte port, a four-byte count of UTF-16 units and the units
 * themselves, with numbers sent low byte first. Expected bytes are mostly written out by hand, so
 * an encoder and a reader that changed together would still be caught.
 */
#include "platform/discovery/discovery_datagram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace arena {
namespace {

constexpr std::int64_t kId = 0x0102030405060708;

using Bytes = std::vector<std::uint8_t>;

// kId as it travels, lowest byte first.
const Bytes kIdBytes = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(DiscoveryDatagram, RequestIsIdentifierThenTypeZero) {
    EXPECT_EQ(EncodeDiscoveryRequest(kId), Concat({kIdBytes, {0x00}}));
    // In two's complement -2 is 0xFE followed by seven 0xFF bytes when the lowest comes first, so
    // this shows that a negative identifier fills all eight bytes.
    EXPECT_EQ(EncodeDiscoveryRequest(-2), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
}

TEST(DiscoveryDatagram, AnswerForEnterNameHoldsNineUtf16Units) {
    const Bytes expected = Concat({kIdBytes,
                                   {0x01, 0x61, 0x1E, 0x09, 0x00, 0x00, 0x00},
                                   {'E', 0, 'n', 0, 't', 0, 'e', 0, 'r', 0, 'N', 0, 'a', 0, 'm', 0, 'e', 0}});
    const Bytes answer = EncodeDiscoveryAnswer(kId, DiscoveredServer{7777, "EnterName"});
    EXPECT_EQ(answer.size(), 15u + 18u);
    EXPECT_EQ(answer, expected);
}

TEST(DiscoveryDatagram, AnswerForEmptyNameIsFifteenBytes) {
    EXPECT_EQ(EncodeDiscoveryAnswer(kId, DiscoveredServer{0x1234, ""}),
              Concat({kIdBytes, {0x01, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00}}));
}

TEST(DiscoveryDatagram, NamesOutsideAsciiTravelAsUtf16) {
    // "房间" then U+1F600, which needs a surrogate pair.
    const DiscoveredServer server{47777, "\xE6\x88\xBF\xE9\x97\xB4\xF0\x9F\x98\x80"};
    const Bytes answer = EncodeDiscoveryAnswer(kId, server);
    ASSERT_EQ(answer.size(), 15u + 8u);
    // Byte 11 is the low byte of the count: eight bytes of identifier, one of type and two of port
    // come before it. Two characters of one unit each and one of two units make 4.
    EXPECT_EQ(answer[11], 4);
    // U+1F600 less 0x10000 is 0xF600, which splits into the units D83D and DE00.
    EXPECT_EQ(Bytes(answer.begin() + 15, answer.end()), (Bytes{0x3F, 0x62, 0xF4, 0x95, 0x3D, 0xD8, 0x00, 0xDE}));

    DiscoveredServer read;
    ASSERT_EQ(ReadDiscoveryAnswer(answer, kId, read), DiscoveryReadStatus::Accepted);
    EXPECT_EQ(read, server);
}

TEST(DiscoveryDatagram, ExtraBytesAfterTheFieldsAreIgnored) {
    Bytes request = EncodeDiscoveryRequest(kId);
    request.push_back(0xAA);
    EXPECT_EQ(ReadDiscoveryRequest(request, kId), DiscoveryReadStatus::Accepted);

    Bytes answer = EncodeDiscoveryAnswer(kId, DiscoveredServer{7777, "ab"});
    answer.insert(answer.end(), {0x01, 0x02, 0x03});
    DiscoveredServer read;
    ASSERT_EQ(ReadDiscoveryAnswer(answer, kId, read), DiscoveryReadStatus::Accepted);
    EXPECT_EQ(read, (DiscoveredServer{7777, "ab"}));
}

TEST(DiscoveryDatagram, LoneSurrogatesFromTheWireBecomeReplacementCharacters) {
    // The count is 2: the unit 0xD800, a high surrogate with no low one after it, then x. The
    // datagram is still accepted and only the bad unit is replaced.
    const Bytes answer = Concat({kIdBytes, {0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}, {0x00, 0xD8, 'x', 0x00}});
    DiscoveredServer read;
    ASSERT_EQ(ReadDiscoveryAnswer(answer, kId, read), DiscoveryReadStatus::Accepted);
    EXPECT_EQ(read.ServerName, "\xEF\xBF\xBDx");
}

// One datagram with the verdict that each reader must give on it.
struct ReadCase {
    const char* what;
    Bytes datagram;
    DiscoveryReadStatus asRequest;
    DiscoveryReadStatus asAnswer;
};

TEST(DiscoveryDatagram, ReceiptChecksInOrder) {
    const Bytes answer = EncodeDiscoveryAnswer(kId, DiscoveredServer{7777, "EnterName"});
    Bytes otherId = kIdBytes;
    otherId[0] ^= 0x01;
    // The identifier is judged as soon as eight bytes are there: a foreign one alone is
    // ForeignApplication, while our own without a type byte is TruncatedHeader. The type comes
    // next, so a request reader calls even a cut answer OtherKind. The largest count, 0xFFFFFFFF
    // units with one unit present, must be measured against the bytes that remain.
    const std::vector<ReadCase> cases = {
        {"empty", {}, DiscoveryReadStatus::TruncatedHeader, DiscoveryReadStatus::TruncatedHeader},
        {"seven bytes", Bytes(kIdBytes.begin(), kIdBytes.end() - 1), DiscoveryReadStatus::TruncatedHeader,
         DiscoveryReadStatus::TruncatedHeader},
        {"identifier without type", kIdBytes, DiscoveryReadStatus::TruncatedHeader,
         DiscoveryReadStatus::TruncatedHeader},
        {"foreign request", Concat({otherId, {0x00}}), DiscoveryReadStatus::ForeignApplication,
         DiscoveryReadStatus::ForeignApplication},
        {"foreign identifier alone", otherId, DiscoveryReadStatus::ForeignApplication,
         DiscoveryReadStatus::ForeignApplication},
        {"request", Concat({kIdBytes, {0x00}}), DiscoveryReadStatus::Accepted, DiscoveryReadStatus::OtherKind},
        {"unknown type", Concat({kIdBytes, {0x07}}), DiscoveryReadStatus::OtherKind, DiscoveryReadStatus::OtherKind},
        {"answer header only", Concat({kIdBytes, {0x01}}), DiscoveryReadStatus::OtherKind,
         DiscoveryReadStatus::TruncatedPayload},
        {"answer without count", Bytes(answer.begin(), answer.begin() + 14), DiscoveryReadStatus::OtherKind,
         DiscoveryReadStatus::TruncatedPayload},
        {"answer one byte short", Bytes(answer.begin(), answer.end() - 1), DiscoveryReadStatus::OtherKind,
         DiscoveryReadStatus::TruncatedPayload},
        {"answer count beyond the datagram", Concat({kIdBytes, {0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, {'a', 0}}),
         DiscoveryReadStatus::OtherKind, DiscoveryReadStatus::TruncatedPayload},
        {"answer", answer, DiscoveryReadStatus::OtherKind, DiscoveryReadStatus::Accepted},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadDiscoveryRequest(c.datagram, kId), c.asRequest);
        // Filled beforehand, to show that a refused datagram leaves the caller's value as it was.
        DiscoveredServer read{1, "untouched"};
        EXPECT_EQ(ReadDiscoveryAnswer(c.datagram, kId, read), c.asAnswer);
        if (c.asAnswer != DiscoveryReadStatus::Accepted) {
            EXPECT_EQ(read, (DiscoveredServer{1, "untouched"}));
        }
    }
}

}  // namespace
}  // namespace arena
