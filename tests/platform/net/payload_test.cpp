/*
 * Pins down the wire format of the network layer, byte for byte where the layout matters. Values
 * go through a writer and back through a reader, then the same is done for remote call payloads,
 * spawn and other reliable messages, bundles and transform batches. Encoded messages open with a
 * kind byte, and the tests strip it before calling a decoder that expects the body alone.
 * Transform batches need two stages: decoding reads what the bytes say, and resolving then fills
 * in ids, times and numbers from what the link already knows. Many cases damage a valid message in
 * one place and expect a refusal, so changing the format means changing the expected bytes and the
 * hand-built messages here as well.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <limits>

#include "net_test_harness.h"
#include "platform/net/net_protocol.h"
#include "platform/net/payload_reader.h"
#include "platform/net/payload_writer.h"
#include "platform/net/transform_baselines.h"

namespace arena {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <class... Args>
Bytes Encode(const Args&... args) {
    // The fold over the comma operator writes the arguments from left to right with nothing
    // between them, so the result is the plain concatenation of their encodings.
    PayloadWriter writer;
    (writer.Write(args), ...);
    return writer.Take();
}

// A transform batch: a header numbering the batch 1 and sharing the baseline one batch back,
// then entries as given.
Bytes BatchSharingOneBack(const Bytes& entries) {
    PayloadWriter writer;
    // The fields in order are the send time 0, sequence number 1, no acknowledgement, no
    // acknowledgement bits and a shared baseline offset of 1. The result starts with the kind
    // byte, so callers skip one byte before decoding.
    net_protocol::Encode(writer, net_protocol::TransformBatchHeader{0, 1, 0, 0, 1});
    Bytes bytes = writer.Take();
    bytes.insert(bytes.end(), entries.begin(), entries.end());
    return bytes;
}

// 1.0f, 2.0f, 3.0f, 0.0f, 90.0f, 0.5f and -6.0f as little-endian bytes.
#define F1 0x00, 0x00, 0x80, 0x3F
// Each of these expands to four comma-separated bytes, so it can stand inside a braced list of
// Bytes as one float.
#define F2 0x00, 0x00, 0x00, 0x40
#define F3 0x00, 0x00, 0x40, 0x40
#define F0 0x00, 0x00, 0x00, 0x00
#define F90 0x00, 0x00, 0xB4, 0x42
#define FHALF 0x00, 0x00, 0x00, 0x3F
#define FM6 0x00, 0x00, 0xC0, 0xC0

TEST(PayloadTest, FireServerRpcIsTwentyEightBytes) {
    const Bytes bytes = Encode(glm::vec3(1, 2, 3), glm::vec3(0, 90, 0), std::int32_t{2});
    const Bytes expected = {F1, F2, F3, F0, F90, F0, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytes, expected);
    // Two vectors of 12 bytes and an int32 of 4, with no padding or markers: 12 + 12 + 4 = 28.
    EXPECT_EQ(bytes.size(), 28u);
}

TEST(PayloadTest, MissileExplosionClientRpcIsSixtyFiveBytes) {
    const std::optional<std::vector<glm::vec3>> destroyed =
        std::vector<glm::vec3>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    const Bytes bytes = Encode(destroyed, glm::vec3(0.5f, 0, -6));
    const Bytes expected = {0x01, 0x04, 0x00, 0x00, 0x00, F1, F0, F0, F0, F1, F0, F0, F0, F1, F0, F0, F0,
                            FHALF, F0, FM6};
    EXPECT_EQ(bytes, expected);
    // A presence byte, a count of four bytes, four vectors of 12 and the last vector: 1 + 4 + 48 +
    // 12 = 65.
    EXPECT_EQ(bytes.size(), 65u);
}

TEST(PayloadTest, TextIsPresenceCountAndUtf16Units) {
    // The count is of UTF-16 units, not bytes: "AB" is announced as 2 and followed by four bytes.
    EXPECT_EQ(Encode(std::optional<std::string>("AB")), (Bytes{0x01, 0x02, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42, 0x00}));
    EXPECT_EQ(Encode(std::optional<std::string>()), (Bytes{0x00}));
    // Empty text keeps its presence byte of 1 and a count of 0, which sets it apart from absent
    // text, a lone 0 byte.
    EXPECT_EQ(Encode(std::optional<std::string>("")), (Bytes{0x01, 0x00, 0x00, 0x00, 0x00}));
    // Plain text is written with a presence byte too, so it has the same form as optional text
    // that is there. The two characters are U+73A9 and U+5BB6, each with its low byte first.
    EXPECT_EQ(Encode(std::string("玩家")), (Bytes{0x01, 0x02, 0x00, 0x00, 0x00, 0xA9, 0x73, 0xB6, 0x5B}));
    // Outside the basic plane a character is two code units.
    EXPECT_EQ(Encode(std::string("\xF0\x9F\x98\x80")), (Bytes{0x01, 0x02, 0x00, 0x00, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
}

TEST(PayloadTest, ScalarsAreRawLittleEndian) {
    EXPECT_EQ(Encode(true, false), (Bytes{0x01, 0x00}));
    // Negative numbers go in two's complement, low byte first: -2 is 0xFFFFFFFE.
    EXPECT_EQ(Encode(std::int32_t{-2}), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Encode(std::uint64_t{0x0102030405060708ull}), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(PayloadTest, WhatIsWrittenReadsBack) {
    const Bytes bytes = Encode(std::uint64_t{77}, std::int32_t{-5}, glm::vec3(1, 2, 3), std::optional<std::string>("玩家 3"),
                               std::optional<std::vector<glm::vec3>>(), true);
    PayloadReader reader(bytes);
    std::uint64_t id = 0;
    std::int32_t damage = 0;
    glm::vec3 at{0.0f};
    std::optional<std::string> text;
    // Starts out holding an empty list, so the check further down fails unless reading an absent
    // list clears it.
    std::optional<std::vector<glm::vec3>> list{std::vector<glm::vec3>{}};
    bool flag = false;
    // The reads must come in the order of the writes, as the payload carries no field names or
    // types. The chain stops at the first read that fails.
    ASSERT_TRUE(reader.Read(id) && reader.Read(damage) && reader.Read(at) && reader.Read(text) && reader.Read(list) &&
                reader.Read(flag));
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(damage, -5);
    EXPECT_EQ(at, glm::vec3(1, 2, 3));
    EXPECT_EQ(text, std::optional<std::string>("玩家 3"));
    EXPECT_FALSE(list.has_value());
    EXPECT_TRUE(flag);
}

// A number goes in groups of seven bits, lowest first, with the top bit of a byte set while more
// follow: 128 is 0x80 0x01. A last byte of 0 after others adds nothing and is refused, so a value
// has a single form. Nine full bytes hold 63 bits, which leaves one bit for the tenth: 0x01 there
// completes the largest value, and 0x02 would be bit 64.
TEST(PayloadTest, VariableLengthNumbersHaveOneSpellingAndNoOverflow) {
    const struct {
        Bytes bytes;
        bool accepted;
        std::uint64_t value;
    } cases[] = {
        {{0x00}, true, 0},
        {{0x05}, true, 5},
        {{0x80, 0x01}, true, 128},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, true, ~std::uint64_t{0}},
        {{0x85, 0x80, 0x80, 0x00}, false, 0},  // 5 spelt long
        {{0x80, 0x00}, false, 0},
        {{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7E, 0x01}, false, 0},  // bits past 64
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, false, 0},
        {{0x80}, false, 0},  // cut off
        {{}, false, 0},
    };
    for (const auto& testCase : cases) {
        PayloadReader reader(testCase.bytes);
        std::uint64_t value = 0;
        EXPECT_EQ(reader.ReadVarUInt(value), testCase.accepted) << ::testing::PrintToString(testCase.bytes);
        // The value is left unchecked after a refusal; the cases settle just whether the read
        // succeeds.
        if (!testCase.accepted) continue;
        EXPECT_EQ(value, testCase.value);
        // Writing the accepted value back must give the same bytes, which ties the reader's idea
        // of the shortest form to the writer's.
        PayloadWriter writer;
        writer.WriteVarUInt(testCase.value);
        EXPECT_EQ(writer.Bytes(), testCase.bytes) << "the writer spells it the same way";
    }
}

// Feeds bytes to a registered call the way a received message is handled.
class CallDecodeTest : public ::testing::Test {
protected:
    // Puts the preferences directory under the system's temporary directory, at the path the
    // network test harness uses too.
    static EngineConfig Config() {
        EngineConfig config;
        config.prefsDirectory = std::filesystem::temp_directory_path() / "arena-net-test-prefs";
        return config;
    }

    // Registers calls under ids 1 to 4 whose handlers do nothing but count. The runs counter
    // therefore tells whether a payload got as far as a handler, whatever result the table
    // reports.
    CallDecodeTest() {
        RemoteCallTable& table = engine.PerEngine<RemoteCallTable>();
        table.RegisterServerRpc<net_testing::Probe, glm::vec3, glm::vec3, std::int32_t>(
            1, true, [this](net_testing::Probe&, glm::vec3, glm::vec3, std::int32_t) { ++runs; });
        table.RegisterClientRpc<net_testing::Probe, std::optional<std::vector<glm::vec3>>, glm::vec3>(
            2, [this](net_testing::Probe&, const std::optional<std::vector<glm::vec3>>&, glm::vec3) { ++runs; });
        table.RegisterClientRpc<net_testing::Probe, std::optional<std::string>>(
            3, [this](net_testing::Probe&, const std::optional<std::string>&) { ++runs; });
        table.RegisterServerRpc<net_testing::Probe, bool>(4, false, [this](net_testing::Probe&, bool) { ++runs; });
        SceneObject& object = engine.CreateObject("target");
        object.AddComponent<net_testing::Probe>();
        target = &object;
    }

    // The id must be one of the four registered in the constructor, since the entry found is used
    // without a null check. The call context is left at its defaults.
    RemoteCallResult Run(std::uint32_t id, const Bytes& bytes) {
        PayloadReader reader(bytes);
        return engine.PerEngine<RemoteCallTable>().Find(id)->invoke(*target, reader, {});
    }

    Engine engine{Config()};
    SceneObject* target = nullptr;
    int runs = 0;
};

TEST_F(CallDecodeTest, MalformedPayloadsChangeNothing) {
    const Bytes fire = Encode(glm::vec3(1, 2, 3), glm::vec3(0, 90, 0), std::int32_t{2});
    // 27 bytes where 28 are needed, which cuts the last argument. The long payload has 29, so a
    // call must use up its payload exactly.
    Bytes shortFire(fire.begin(), fire.end() - 1);
    Bytes longFire = fire;
    longFire.push_back(0);
    // Four vectors announced, three present.
    Bytes overCount = {0x01, 0x04, 0x00, 0x00, 0x00};
    // The 48 zero bytes are three list vectors and the separate vector after them. A decoder that
    // believed the count of four would take all 48 for the list and find nothing left for the last
    // argument.
    for (int i = 0; i < 3 * 12 + 12; ++i) overCount.push_back(0);
    // A count that would need 48 GB.
    const Bytes hugeCount = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, F0, F0, F0};
    // Two units are announced, which needs four bytes, and three are there.
    const Bytes oddText = {0x01, 0x02, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42};
    // Presence and bool bytes are 0 or 1; a 2 is refused rather than taken as true.
    const Bytes badPresence = {0x02, 0x00, 0x00, 0x00, 0x00};
    const Bytes badBool = {0x02};
    const Bytes empty;

    const struct {
        const char* name;
        std::uint32_t id;
        // A reference, so the table refers to the named payloads above without copying them.
        const Bytes& bytes;
    } cases[] = {
        {"short", 1, shortFire},       {"long", 1, longFire},          {"count over bytes", 2, overCount},
        {"huge count", 2, hugeCount},  {"odd text", 3, oddText},       {"presence 2", 3, badPresence},
        {"bool 2", 4, badBool},        {"empty", 1, empty},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(Run(testCase.id, testCase.bytes), RemoteCallResult::BadPayload) << testCase.name;
    }
    // Arguments must be decoded in full before a handler is called. A handler run after a partial
    // decode would raise this count even if the call were then reported as bad.
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(Run(1, fire), RemoteCallResult::Handled);
    EXPECT_EQ(Run(3, Bytes{0x00}), RemoteCallResult::Handled);
    // The two well-formed payloads run one handler each, which shows that the refusals above left
    // the table and the target in working order.
    EXPECT_EQ(runs, 2);
}

// Call 4 takes one bool and the payload is a valid one, so the missing component is what decides
// the result.
TEST_F(CallDecodeTest, MissingComponentIsReported) {
    SceneObject& bare = engine.CreateObject("bare");
    PayloadReader reader(Bytes{0x01});
    EXPECT_EQ(engine.PerEngine<RemoteCallTable>().Find(4)->invoke(bare, reader, {}), RemoteCallResult::MissingComponent);
    EXPECT_EQ(runs, 0);
}

TEST(FixedText32Test, KeepsAtMostTwentyNineBytesOfWholeCharacters) {
    EXPECT_EQ(FixedText32("Player 12").View(), "Player 12");
    // Longer text is cut to fit, not refused: 40 single-byte characters leave 29.
    EXPECT_EQ(FixedText32(std::string(40, 'x')).Length(), 29u);
    // Ten three-byte characters are 30 bytes: the tenth does not fit.
    std::string wide;
    for (int i = 0; i < 10; ++i) wide += "玩";
    // Nine characters of three bytes make 27. Two more bytes would fit, but cutting the tenth
    // character in the middle would leave invalid UTF-8.
    EXPECT_EQ(FixedText32(wide).Length(), 27u);
}

TEST(FixedText32Test, TravelsAsLengthAndBytes) {
    EXPECT_EQ(Encode(FixedText32("Pl")), (Bytes{0x02, 'P', 'l'}));
    // A length of 30 is one over the limit, and the text behind it is short as well. The reader
    // refuses, where the constructor would have cut.
    const Bytes tooLong = {30, 'x'};
    PayloadReader reader(tooLong);
    FixedText32 text;
    EXPECT_FALSE(reader.Read(text));
}

// Positions are packed in steps of 1/128: -6.3 is -806.4 steps, goes as -806 and comes back as
// -6.296875. A 16-bit step count reaches just short of 256, which is why 255 fits and 300 does
// not.
TEST(ProtocolTest, QuantisedTransformsStayClose) {
    using namespace net_protocol;
    for (const glm::vec3 position : {glm::vec3(0.0f), glm::vec3(-6.3f, 0.5f, 12.25f), glm::vec3(200.0f, -255.0f, 3.1f)}) {
        std::int16_t packed[3];
        ASSERT_TRUE(QuantizePosition(position, packed));
        EXPECT_LE(glm::length(DequantizePosition(packed) - position), 0.005f);
    }
    std::int16_t packed[3];
    EXPECT_FALSE(QuantizePosition(glm::vec3(300.0f, 0.0f, 0.0f), packed));
    for (const glm::vec3 euler : {glm::vec3(0.0f), glm::vec3(0, 90, 0), glm::vec3(10, 200, -30), glm::vec3(0, 180, 0)}) {
        const glm::quat rotation = glm::quat(glm::radians(euler));
        const glm::quat back = DequantizeRotation(QuantizeRotation(rotation));
        // A quaternion and its negative are the same rotation, and packing may return either,
        // hence the absolute value. The dot product can come out slightly above 1 through
        // rounding, and acos would then give NaN; the minimum prevents that.
        const float angle = glm::degrees(2.0f * std::acos(std::min(1.0f, std::fabs(glm::dot(rotation, back)))));
        EXPECT_LT(angle, 0.3f) << euler.y;
    }
}

// Encodes a scene load with one spawn record and reads it back, then damages the encoded bytes and
// expects a refusal. The two component states, one of three bytes and one empty, check that an
// empty state keeps its place in the list.
TEST(ProtocolTest, SpawnRecordsRoundTripAndRejectImpossibleCounts) {
    using namespace net_protocol;
    SceneLoad load;
    load.sceneName = "InGame";
    SpawnRecord record;
    record.networkObjectId = 4;
    record.ownerClientId = 2;
    record.templateId = 99;
    record.parentId = 3;
    record.pose.position = glm::vec3(1, 2, 3);
    record.componentStates = {{1, 2, 3}, {}};
    load.spawns = {record};
    PayloadWriter writer;
    Encode(writer, load);
    Bytes bytes = writer.Take();
    {
        PayloadReader reader(std::span<const std::uint8_t>(bytes).subspan(1));
        SceneLoad decoded;
        ASSERT_TRUE(Decode(reader, decoded));
        ASSERT_EQ(decoded.spawns.size(), 1u);
        EXPECT_EQ(decoded.spawns[0].templateId, 99u);
        EXPECT_EQ(decoded.spawns[0].parentId, 3u);
        EXPECT_EQ(decoded.spawns[0].componentStates, record.componentStates);
    }
    // Claim a million records in a datagram that holds one.
    const std::size_t countAt = 1 + 2 + load.sceneName.size() + 1;
    bytes[countAt + 2] = 0x10;
    PayloadReader reader(std::span<const std::uint8_t>(bytes).subspan(1));
    SceneLoad decoded;
    EXPECT_FALSE(Decode(reader, decoded));
    // Capacity is checked, not size, because a decoder that reserved room for an announced count
    // would show it here even after refusing the message.
    EXPECT_TRUE(decoded.spawns.capacity() < 2);
}

// Comparing floats with == would call 0.0 and -0.0 equal. The messages have to keep every bit, so
// the comparison is on the bits.
bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Compares a pose component by component in bits; a pose that differs by one sign bit is a
// different pose here.
bool SamePose(const net_protocol::Pose& a, const net_protocol::Pose& b) {
    for (int i = 0; i < 3; ++i) {
        if (!SameBits(a.position[i], b.position[i]) || !SameBits(a.scale[i], b.scale[i])) return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (!SameBits(a.rotation[i], b.rotation[i])) return false;
    }
    return true;
}

bool SameRecord(const net_protocol::SpawnRecord& a, const net_protocol::SpawnRecord& b) {
    // A scene object is identified by its scene key and a templated one by its template id or
    // code, so just the pair that applies is compared. The two settings for a quantised pose are
    // not compared; tests that use them check them apart.
    return a.networkObjectId == b.networkObjectId && a.ownerClientId == b.ownerClientId &&
           a.isSceneObject == b.isSceneObject && a.destroyWithScene == b.destroyWithScene &&
           a.activeSelf == b.activeSelf && a.isPlayerObject == b.isPlayerObject &&
           a.transformInLocalSpace == b.transformInLocalSpace &&
           (a.isSceneObject ? a.sceneKey == b.sceneKey
                            : a.templateId == b.templateId && a.templateCode == b.templateCode) &&
           a.parentId == b.parentId && SamePose(a.pose, b.pose) && a.componentStates == b.componentStates &&
           a.statelessComponents == b.statelessComponents;
}

// Decodes a whole encoded message after its kind byte.
template <class Message>
bool DecodeBody(const Bytes& bytes, net_protocol::MessageKind kind, Message& out) {
    // The expectation records the failure without stopping, so the return below is needed before
    // the first byte is read.
    EXPECT_FALSE(bytes.empty());
    if (bytes.empty()) return false;
    EXPECT_EQ(bytes[0], static_cast<std::uint8_t>(kind));
    PayloadReader reader(std::span<const std::uint8_t>(bytes).subspan(1));
    return net_protocol::Decode(reader, out);
}

// Sends each kind of reliable message through its encoder and decoder with default values and with
// the largest ones. Ids at the 64-bit maximum take the longest variable-length form, and the
// floats include the largest finite value and negative zero. Decoded objects start from values
// that would show up if the decoder left a field alone.
TEST(ProtocolTest, ReliableMessagesRoundTripExactlyAtDefaultsAndExtremes) {
    using namespace net_protocol;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    constexpr float kHuge = std::numeric_limits<float>::max();
    Pose turned;
    turned.position = glm::vec3(-kHuge, kHuge, -0.0f);
    turned.rotation = glm::quat(0.5f, -0.5f, 0.5f, -0.5f);
    turned.scale = glm::vec3(-0.0f, 1.0f, 1.0f);  // one bit away from the default scale
    Pose negativeZero;  // the identity but for one sign bit, which still travels
    negativeZero.rotation = glm::quat(1.0f, -0.0f, 0.0f, 0.0f);

    // The seven records differ in what has to travel: defaults, every flag with extreme values, a
    // pose one sign bit off the identity, a parent with a stretched scale, a scene object with a
    // uniform scale, and two with short template codes. Each is sent alone first and then together
    // in one scene load.
    std::vector<SpawnRecord> records(7);
    records[0].networkObjectId = 1;
    // Three components whose states are all empty: the count has to survive although there is no
    // data.
    records[0].componentStates = {{}, {}, {}};
    records[1].networkObjectId = kMax;
    records[1].ownerClientId = kMax;
    records[1].isSceneObject = true;
    records[1].destroyWithScene = true;
    records[1].activeSelf = false;
    records[1].isPlayerObject = true;
    records[1].transformInLocalSpace = true;
    records[1].sceneKey = kMax;
    records[1].parentId = kMax - 1;
    records[1].pose = turned;
    // A state of 300 bytes, so its length no longer fits one byte of a variable-length number.
    records[1].componentStates = {Bytes(300, 0xAB), {}, {7}};
    records[2].networkObjectId = 200;
    records[2].templateId = std::numeric_limits<TemplateId>::max();
    records[2].pose = negativeZero;
    records[2].componentStates = std::vector<Bytes>(40);
    records[3].networkObjectId = 5;
    records[3].parentId = 6;
    records[3].pose.scale = glm::vec3(2.0f, 0.5f, 1.0f);
    records[4].networkObjectId = 9;
    records[4].isSceneObject = true;
    // Key 0 on a scene object is a real value and must come back as a scene object, not be
    // mistaken for a record without a key.
    records[4].sceneKey = 0;
    records[4].pose.rotation = glm::quat(0.0f, 0.0f, 1.0f, 0.0f);
    records[4].pose.scale = glm::vec3(0.25f);
    records[5].networkObjectId = 10;
    // 300 takes two bytes as a variable-length number, where the codes in later tests take one.
    // The last record has the largest 32-bit code.
    records[5].templateCode = 300;
    records[5].statelessComponents = true;
    records[6].networkObjectId = 11;
    records[6].templateCode = std::numeric_limits<std::uint32_t>::max();
    records[6].componentStates = {{}, {4}};
    for (const SpawnRecord& record : records) {
        SpawnRecord decoded;
        ASSERT_TRUE(DecodeBody(ToBytes(record), MessageKind::Spawn, decoded)) << record.networkObjectId;
        EXPECT_TRUE(SameRecord(decoded, record)) << record.networkObjectId;
    }
    SceneLoad load{"InGame", LoadSceneMode::Additive, records};
    SceneLoad loaded;
    ASSERT_TRUE(DecodeBody(ToBytes(load), MessageKind::SceneLoad, loaded));
    ASSERT_EQ(loaded.spawns.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_TRUE(SameRecord(loaded.spawns[i], records[i])) << i;

    for (const Despawn& despawn : {Despawn{1, true}, Despawn{kMax, false}, Despawn{300, false}}) {
        // The destroy flag is set beforehand because the body holds just the object id. Whether
        // the object is destroyed shows in the kind byte, which DecodeBody checks and strips.
        Despawn decoded{0, despawn.destroy};
        ASSERT_TRUE(DecodeBody(ToBytes(despawn), despawn.destroy ? MessageKind::Despawn : MessageKind::DespawnKeeping,
                               decoded));
        EXPECT_EQ(decoded.networkObjectId, despawn.networkObjectId);
        EXPECT_EQ(decoded.destroy, despawn.destroy);
    }
    for (const ParentChange& change : {ParentChange{1, kNoNetworkObject, Pose{}}, ParentChange{kMax, 3, turned},
                                       ParentChange{4, kMax, negativeZero}}) {
        ParentChange decoded;
        ASSERT_TRUE(DecodeBody(ToBytes(change), MessageKind::Parent, decoded));
        EXPECT_EQ(decoded.networkObjectId, change.networkObjectId);
        EXPECT_EQ(decoded.parentId, change.parentId);
        EXPECT_TRUE(SamePose(decoded.pose, change.pose));
    }
    for (const ActiveChange& change : {ActiveChange{1, true}, ActiveChange{kMax, false}}) {
        // Starts at the opposite of the expected state, so the check fails if decoding leaves the
        // field alone.
        ActiveChange decoded{0, !change.active};
        ASSERT_TRUE(DecodeBody(ToBytes(change), MessageKind::Active, decoded));
        EXPECT_EQ(decoded.networkObjectId, change.networkObjectId);
        EXPECT_EQ(decoded.active, change.active);
    }
    const Bytes value(40, 0x5A);
    for (const ValueUpdate& update : {ValueUpdate{1, 0, 0, {}}, ValueUpdate{kMax, 0xFFFF, 0xFFFF, value}}) {
        ValueUpdate decoded;
        const Bytes bytes = ToBytes(update);
        ASSERT_TRUE(DecodeBody(bytes, MessageKind::Value, decoded));
        EXPECT_EQ(decoded.networkObjectId, update.networkObjectId);
        EXPECT_EQ(decoded.componentIndex, update.componentIndex);
        EXPECT_EQ(decoded.valueIndex, update.valueIndex);
        EXPECT_EQ(Bytes(decoded.value.begin(), decoded.value.end()), Bytes(update.value.begin(), update.value.end()));
    }
    for (const RemoteCall& call : {RemoteCall{0, 1, {}}, RemoteCall{0xFFFFFFFFu, kMax, value}}) {
        RemoteCall decoded;
        const Bytes bytes = ToBytes(call);
        ASSERT_TRUE(DecodeBody(bytes, MessageKind::RemoteCall, decoded));
        EXPECT_EQ(decoded.messageId, call.messageId);
        EXPECT_EQ(decoded.networkObjectId, call.networkObjectId);
        EXPECT_EQ(Bytes(decoded.payload.begin(), decoded.payload.end()), Bytes(call.payload.begin(), call.payload.end()));
    }
    // A coded call's kind byte carries its code.
    for (const CodedCall& call : {CodedCall{1, 1, {}}, CodedCall{CodedCall::kMaxCode, kMax, value}}) {
        const Bytes bytes = ToBytes(call);
        ASSERT_FALSE(bytes.empty());
        // Set to a kind that is wrong for a coded call, so KindOf has to write its answer.
        MessageKind kind = MessageKind::Bundle;
        ASSERT_TRUE(KindOf(bytes[0], kind));
        EXPECT_EQ(kind, MessageKind::CodedCall);
        // Four bytes less than the call by its message id: the id's four and the kind's one, less the code's.
        EXPECT_EQ(bytes.size() + 4, ToBytes(RemoteCall{1, call.networkObjectId, call.payload}).size());
        CodedCall decoded;
        // The decoder sees the body without the kind byte, so the caller must put the code in
        // first. The largest code also serves as the mask that takes the marker bit off the kind
        // byte: 0x85 is code 5.
        decoded.code = bytes[0] & CodedCall::kMaxCode;
        PayloadReader reader(std::span<const std::uint8_t>(bytes).subspan(1));
        ASSERT_TRUE(Decode(reader, decoded));
        EXPECT_EQ(decoded.code, call.code);
        EXPECT_EQ(decoded.networkObjectId, call.networkObjectId);
        EXPECT_EQ(Bytes(decoded.payload.begin(), decoded.payload.end()),
                  Bytes(call.payload.begin(), call.payload.end()));
    }
}

// Spawn records and despawns, which end by themselves, go in a bundle without their length; every
// message comes out as it went in.
TEST(ProtocolTest, ABundleCarriesEachMessageWholeAndSpawnsAndDespawnsWithoutTheirLength) {
    using namespace net_protocol;
    // A shot as the game would send it compactly: a short template code, a quantised pose, the
    // template's own scale and components without state. The enemy after it shares all but the ids
    // and its component states.
    SpawnRecord shot;
    shot.networkObjectId = 424;
    shot.ownerClientId = 3;
    shot.destroyWithScene = true;
    shot.templateCode = 7;
    shot.quantisedPose = true;
    shot.scaleFromTemplate = true;
    shot.pose.position = glm::vec3(-1.75f, 0.67f, -3.05f);
    shot.pose.rotation = glm::angleAxis(2.2f, glm::vec3(0.0f, 1.0f, 0.0f));
    shot.statelessComponents = true;
    SpawnRecord enemy = shot;
    enemy.networkObjectId = 425;
    enemy.ownerClientId = 0;
    enemy.statelessComponents = false;
    enemy.componentStates = {{}, {4, 0, 0, 0}, {1}};
    const Bytes payload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes value = {9, 0, 0, 0};
    // Messages with and without a length of their own alternate, so a decoder that misjudges where
    // one ends reads the next from the wrong place.
    const std::vector<Bytes> messages = {
        ToBytes(shot),
        ToBytes(CodedCall{22, 3, payload}),
        ToBytes(Despawn{424, true}),
        ToBytes(enemy),
        ToBytes(Despawn{20000, false}),
        ToBytes(ValueUpdate{425, 1, 0, value}),
        ToBytes(ParentChange{425, 12, Pose{}}),
        ToBytes(Despawn{5, true}),
    };
    Bundle bundle;
    // Starts at 1 for the bundle's own kind byte; the entries are added in the loop.
    std::size_t size = 1;
    for (const Bytes& message : messages) {
        bundle.messages.emplace_back(message);
        size += Bundle::EntrySize(message);
        const bool endsByItself = message[0] == static_cast<std::uint8_t>(MessageKind::Spawn) ||
                                  message[0] == static_cast<std::uint8_t>(MessageKind::Despawn) ||
                                  message[0] == static_cast<std::uint8_t>(MessageKind::DespawnKeeping);
        // The messages other than spawns and despawns are under 128 bytes, so their length takes a
        // single byte.
        EXPECT_EQ(Bundle::EntrySize(message), message.size() + (endsByItself ? 0 : 1)) << int(message[0]);
    }
    const Bytes bytes = ToBytes(bundle);
    EXPECT_EQ(bytes.size(), size);
    Bundle decoded;
    ASSERT_TRUE(DecodeBody(bytes, MessageKind::Bundle, decoded));
    ASSERT_EQ(decoded.messages.size(), messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(Bytes(decoded.messages[i].begin(), decoded.messages[i].end()), messages[i]) << i;
    }
    // Cut anywhere inside its last message, a bundle is refused.
    for (std::size_t cut = 1; cut < Bundle::EntrySize(messages.back()); ++cut) {
        // The last message is a despawn of two bytes, its kind and id 5, so a cut of 1 is the one
        // tried here. Taking both bytes away would leave a whole, shorter bundle.
        const Bytes shorter(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(cut));
        Bundle refused;
        EXPECT_FALSE(DecodeBody(shorter, MessageKind::Bundle, refused)) << cut;
    }
    {
        // Built by hand from the bundle's kind byte and a spawn record less its last byte. With no
        // length in front of the record, its own decoding has to notice that the bytes ran out.
        Bytes cutSpawn = {static_cast<std::uint8_t>(MessageKind::Bundle)};
        const Bytes first = ToBytes(shot);
        cutSpawn.insert(cutSpawn.end(), first.begin(), first.end() - 1);
        Bundle refused;
        EXPECT_FALSE(DecodeBody(cutSpawn, MessageKind::Bundle, refused)) << "a spawn record cut off";
    }
}

TEST(ProtocolTest, DefaultsCostNoBytes) {
    using namespace net_protocol;
    SpawnRecord plain;
    plain.networkObjectId = 3;
    SpawnRecord parented = plain;
    parented.parentId = 2;
    SpawnRecord turned = plain;
    turned.pose.rotation = glm::quat(0.0f, 1.0f, 0.0f, 0.0f);
    SpawnRecord scaled = plain;
    scaled.pose.scale = glm::vec3(0.25f);
    SpawnRecord stretched = plain;
    stretched.pose.scale = glm::vec3(1.0f, 1.0f, 3.0f);
    // The size of a record with nothing but an id is the measure for the rest. Comparing
    // differences keeps these checks independent of the full layout.
    const std::size_t size = ToBytes(plain).size();
    // The rare flags take a second byte of flags.
    EXPECT_EQ(ToBytes(parented).size(), size + 1 + 1);
    // A rotation costs its 16 bytes and nothing more, as its flag fits the first byte of flags,
    // unlike those of a parent or a scale.
    EXPECT_EQ(ToBytes(turned).size(), size + 4 * sizeof(float));
    // Equal factors on all three axes go as one float; the stretched scale below needs all three.
    EXPECT_EQ(ToBytes(scaled).size(), size + 1 + sizeof(float));
    EXPECT_EQ(ToBytes(stretched).size(), size + 1 + 3 * sizeof(float));
    // Components without state go without their count, and a short code in place of the id.
    SpawnRecord stateless = plain;
    stateless.statelessComponents = true;
    EXPECT_EQ(ToBytes(stateless).size(), size - 1);
    SpawnRecord coded = plain;
    coded.templateCode = 5;
    // The code takes the place of the four-byte template id: 4 bytes less and 1 more.
    EXPECT_EQ(ToBytes(coded).size(), size - sizeof(TemplateId) + 1);
    EXPECT_EQ(ToBytes(Despawn{3, false}).size(), ToBytes(Despawn{3, true}).size());
    EXPECT_EQ(ToBytes(ParentChange{3, 2, turned.pose}).size(), ToBytes(ParentChange{3, 2, Pose{}}).size() + 16);
}

TEST(ProtocolTest, AQuantisedSpawnPoseTravelsAsTransformEntriesCarryIt) {
    using namespace net_protocol;
    SpawnRecord shot;
    shot.networkObjectId = 300;
    shot.templateId = 77;
    shot.pose.position = glm::vec3(12.3456f, 0.75f, -40.01f);
    shot.pose.rotation = glm::angleAxis(0.7f, glm::normalize(glm::vec3(0.2f, 1.0f, 0.1f)));
    shot.pose.scale = glm::vec3(0.25f);
    shot.componentStates = {{}, {}};
    // Measured before any request for a quantised pose, and compared again at the end of the test.
    const std::size_t wholeSize = ToBytes(shot).size();
    std::int16_t grid[3];
    // The expected grid position for the cases that keep this position. The case off the grid
    // leaves its loop pass before the value is used.
    ASSERT_TRUE(QuantizePosition(shot.pose.position, grid));
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const struct {
        // The savings follow from what each form has to write. A scale of one costs the whole pose
        // nothing, being the default, but a quantised pose must state that it is not the
        // template's, at a flag byte and a float: 6 + 12 - 1 - 4 = 13 saved. A stretched scale
        // costs both forms the same, leaving 18. A vertical turn takes 2 bytes instead of 16, so
        // it saves 14 where another rotation saves 12.
        const char* what;
        glm::vec3 position;
        glm::quat rotation;
        glm::vec3 scale;
        bool fromTemplate;
        bool quantised;
        // Bytes saved against the whole pose.
        std::size_t saved;
    } cases[] = {
        // 6 of the position's 12 bytes, 12 of the rotation's 16, the scale's 4 and the byte of
        // flags the uniform scale takes.
        {"the template's scale", shot.pose.position, shot.pose.rotation, glm::vec3(0.25f), true, true, 6 + 12 + 4 + 1},
        {"a scale of one that is not the template's", shot.pose.position, shot.pose.rotation, glm::vec3(1.0f), false,
         true, 6 + 12 - 1 - 4},
        {"a stretched scale", shot.pose.position, shot.pose.rotation, glm::vec3(1.0f, 2.0f, 1.0f), false, true, 6 + 12},
        // A turn about the vertical axis alone in two bytes, with w or y the largest component,
        // either way round.
        {"a small turn about the vertical axis", shot.pose.position, glm::angleAxis(0.7f, up), glm::vec3(0.25f), true,
         true, 6 + 14 + 4 + 1},
        {"a large turn about the vertical axis", shot.pose.position, glm::angleAxis(2.5f, up), glm::vec3(0.25f), true,
         true, 6 + 14 + 4 + 1},
        {"a large turn back about the vertical axis", shot.pose.position, glm::angleAxis(-2.5f, up), glm::vec3(0.25f),
         true, true, 6 + 14 + 4 + 1},
        {"a position off the grid", glm::vec3(5000.0f, 0.0f, 0.0f), shot.pose.rotation, glm::vec3(0.25f), true, false, 0},
    };
    for (const auto& testCase : cases) {
        SpawnRecord record = shot;
        record.pose.position = testCase.position;
        record.pose.rotation = testCase.rotation;
        record.pose.scale = testCase.scale;
        // This is a request. At x = 5000 the position is far outside the grid, so the record goes
        // with its whole pose and comes back with the setting off.
        record.quantisedPose = true;
        record.scaleFromTemplate = testCase.fromTemplate;
        const Bytes bytes = ToBytes(record);
        SpawnRecord decoded;
        ASSERT_TRUE(DecodeBody(bytes, MessageKind::Spawn, decoded)) << testCase.what;
        EXPECT_EQ(decoded.quantisedPose, testCase.quantised) << testCase.what;
        EXPECT_EQ(decoded.templateId, record.templateId) << testCase.what;
        EXPECT_EQ(decoded.componentStates, record.componentStates) << testCase.what;
        SpawnRecord whole = record;
        // Without the quantised pose the scale is written even when it is the template's, which is
        // why the template cases save the scale's bytes as well.
        whole.quantisedPose = false;
        EXPECT_EQ(bytes.size() + testCase.saved, ToBytes(whole).size()) << testCase.what;
        if (!testCase.quantised) {
            // The scale's shortcut belongs to the quantised form, so a record that fell back must
            // not claim it; its scale travelled in full.
            EXPECT_FALSE(decoded.scaleFromTemplate) << testCase.what;
            EXPECT_TRUE(SamePose(decoded.pose, record.pose)) << testCase.what;
            continue;
        }
        EXPECT_EQ(decoded.scaleFromTemplate, testCase.fromTemplate) << testCase.what;
        // What the copy's transform sync would make of the same pose.
        EXPECT_EQ(decoded.pose.position, DequantizePosition(grid)) << testCase.what;
        // Compared in packed form, because the short vertical turn has to unpack to exactly what
        // the general packing gives for the same rotation.
        EXPECT_EQ(QuantizeRotation(decoded.pose.rotation), QuantizeRotation(record.pose.rotation)) << testCase.what;
        EXPECT_LT(glm::distance(decoded.pose.position, record.pose.position), 0.01f) << testCase.what;
        // A scale taken from the template is not in the message, so there is nothing to compare in
        // the other cases.
        if (!testCase.fromTemplate) {
            EXPECT_EQ(decoded.pose.scale, record.pose.scale) << testCase.what;
        }
    }
    // The whole pose stays exact without the request, as before.
    SpawnRecord decoded;
    ASSERT_TRUE(DecodeBody(ToBytes(shot), MessageKind::Spawn, decoded));
    EXPECT_TRUE(SameRecord(decoded, shot));
    EXPECT_EQ(ToBytes(shot).size(), wholeSize);
}

// Bytes after a message's kind byte that its decoder must refuse.
TEST(ProtocolTest, HostileReliableMessagesAreRefused) {
    using namespace net_protocol;
    // Small values keep the layout easy to edit: one byte of object id, one of owner, one of
    // flags, four of template id, twelve of position, sixteen of rotation and one for the
    // component count. The helpers below cut and splice at these places.
    SpawnRecord record;
    record.networkObjectId = 5;
    record.templateId = 1;
    record.pose.rotation = glm::quat(0.0f, 1.0f, 0.0f, 0.0f);
    const Bytes encoded = ToBytes(record);
    const Bytes spawn(encoded.begin() + 1, encoded.end());
    // Object id, owner, then the flags, one byte for this record.
    constexpr std::size_t kFlagsAt = 2;
    // Replaces the flags and puts the given bytes after the template id, where a parent id
    // belongs; the rest of the record is kept as it was.
    const auto withFlagBytes = [&](const Bytes& flagBytes, const Bytes& parent) {
        Bytes bytes(spawn.begin(), spawn.begin() + kFlagsAt);
        bytes.insert(bytes.end(), flagBytes.begin(), flagBytes.end());
        bytes.insert(bytes.end(), spawn.begin() + kFlagsAt + 1, spawn.begin() + kFlagsAt + 1 + sizeof(TemplateId));
        bytes.insert(bytes.end(), parent.begin(), parent.end());
        bytes.insert(bytes.end(), spawn.begin() + kFlagsAt + 1 + sizeof(TemplateId), spawn.end());
        return bytes;
    };
    // Writes the flags as a variable-length number, so a high flag makes them two bytes: adding
    // 4096 to flags below 128 gives the old value with its top bit set, then 0x20.
    const auto withFlags = [&](std::uint64_t flags, const Bytes& parent) {
        PayloadWriter writer;
        writer.WriteVarUInt(flags);
        return withFlagBytes(writer.Bytes(), parent);
    };
    const std::uint8_t flags = spawn[kFlagsAt];
    // The splicing helpers assume one byte of flags. Should the record ever need two, this stops
    // the test before the cases below mean something else.
    ASSERT_LT(flags, 0x80);
    const struct {
        const char* what;
        Bytes bytes;
    } spawns[] = {
        {"cut off in its rotation", Bytes(spawn.begin(), spawn.end() - 2)},
        {"a scale flagged but missing", withFlags(flags | 4096, {})},
        {"both forms of scale", withFlags(flags | 4096 | 256, {})},
        {"an unknown flag", withFlags(flags | 8192, {})},
        {"flags spelt long", withFlagBytes({static_cast<std::uint8_t>(flags | 0x80), 0x00}, {})},
        {"a parent that is none", withFlags(flags | 1024, {0x00})},
        {"itself as parent", withFlags(flags | 1024, {0x05})},
        {"a parent id spelt long", withFlags(flags | 1024, {0x86, 0x00})},
        {"a parent id cut off", withFlags(flags | 1024, {0x86})},
        {"a turn about the vertical axis without a quantised pose", withFlags((flags & ~32u) | 64, {})},
        {"a scene object with a template code", withFlags(flags | 128 | 8, {})},
        {"an object id spelt long", [&] {
             // Id 5 in two bytes in place of one; the value is the same, but the form is not the
             // shortest.
             Bytes bytes = {0x85, 0x00};
             bytes.insert(bytes.end(), spawn.begin() + 1, spawn.end());
             return bytes;
         }()},
        {"more components than bytes", [&] {
             Bytes bytes = spawn;
             // The last byte of this record is its component count of 0. As 5 it announces states
             // that no bytes follow.
             bytes.back() = 0x05;
             return bytes;
         }()},
        {"a component count after stateless components", withFlags(flags | 16, {})},
        {"trailing bytes", [&] {
             Bytes bytes = spawn;
             bytes.push_back(0);
             return bytes;
         }()},
    };
    {
        SpawnRecord decoded;
        PayloadReader reader(spawn);
        // Shows that the base record is valid, so each refusal further down comes from the one
        // change made to it.
        ASSERT_TRUE(Decode(reader, decoded)) << "the unchanged record reads";
    }
    SpawnRecord codedRecord = record;
    codedRecord.templateCode = 3;
    const Bytes codedEncoded = ToBytes(codedRecord);
    const Bytes coded(codedEncoded.begin() + 1, codedEncoded.end());
    // The code sits right after the flags and takes one byte in this record, so it can be swapped
    // for a form of another length.
    const auto codedWith = [&](const Bytes& code) {
        Bytes bytes(coded.begin(), coded.begin() + kFlagsAt + 1);
        bytes.insert(bytes.end(), code.begin(), code.end());
        bytes.insert(bytes.end(), coded.begin() + kFlagsAt + 2, coded.end());
        return bytes;
    };
    {
        SpawnRecord decoded;
        PayloadReader reader(coded);
        ASSERT_TRUE(Decode(reader, decoded)) << "the unchanged coded record reads";
        EXPECT_EQ(decoded.templateCode, 3u);
    }
    // Code 0 stands for no code and may not be sent. In the last form four bytes carry 28 bits and
    // leave four for the fifth, so 0x7F there goes past 32.
    for (const auto& [what, bytes] : {std::pair<const char*, Bytes>{"template code 0", codedWith({0x00})},
                                      {"a template code spelt long", codedWith({0x83, 0x00})},
                                      {"a template code past 32 bits", codedWith({0xFF, 0xFF, 0xFF, 0xFF, 0x7F})}}) {
        SpawnRecord decoded;
        PayloadReader reader(bytes);
        EXPECT_FALSE(Decode(reader, decoded)) << what;
    }
    // A quantised pose: id, owner, a byte of flags, the template, the grid position, the packed
    // rotation and the component count.
    SpawnRecord shot = record;
    shot.quantisedPose = true;
    shot.scaleFromTemplate = true;
    const Bytes shotEncoded = ToBytes(shot);
    const Bytes quantised(shotEncoded.begin() + 1, shotEncoded.end());
    // Confirms the offsets used below: the id, owner and flags, the template id, six bytes of
    // position, four of rotation and the component count come to 18.
    ASSERT_EQ(quantised.size(), 1u + 1 + 1 + 4 + 6 + 4 + 1);
    constexpr std::size_t kGridAt = 1 + 1 + 1 + 4;
    constexpr std::size_t kRotationAt = kGridAt + 6;
    // Overwrites in place, so the length stays the same and the rest of the record keeps its
    // position.
    const auto quantisedWith = [&](std::size_t at, const Bytes& replaced) {
        Bytes bytes = quantised;
        std::copy(replaced.begin(), replaced.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    // Swaps the single byte of flags for the given ones in their variable-length form; the rest
    // follows unchanged.
    const auto quantisedWithFlags = [&](std::uint64_t flags) {
        PayloadWriter writer;
        writer.WriteVarUInt(flags);
        Bytes bytes(quantised.begin(), quantised.begin() + kFlagsAt);
        bytes.insert(bytes.end(), writer.Bytes().begin(), writer.Bytes().end());
        bytes.insert(bytes.end(), quantised.begin() + kFlagsAt + 1, quantised.end());
        return bytes;
    };
    // The same vertical turn in the general four-byte packing. It is a rotation that has a shorter
    // form, so the long one is refused and each rotation keeps one spelling.
    Bytes packedTurn(4);
    const std::uint32_t turn = QuantizeRotation(glm::angleAxis(0.7f, glm::vec3(0.0f, 1.0f, 0.0f)));
    std::memcpy(packedTurn.data(), &turn, sizeof turn);
    SpawnRecord turning = shot;
    turning.pose.rotation = glm::angleAxis(0.7f, glm::vec3(0.0f, 1.0f, 0.0f));
    const Bytes turningEncoded = ToBytes(turning);
    const Bytes turned(turningEncoded.begin() + 1, turningEncoded.end());
    // The short form of a vertical turn is two bytes where the general packing takes four.
    ASSERT_EQ(turned.size(), quantised.size() - 2);
    // The cases use the places computed above. The cut of three bytes removes the count and half
    // of the rotation, and the cut in the position leaves four of its six bytes. The grid's end is
    // -32768, written as 0x00 0x80 over the y coordinate: the grid runs from -32767 to 32767, so
    // this value is outside it.
    const struct {
        const char* what;
        Bytes bytes;
    } quantisedSpawns[] = {
        {"a quantised pose cut off in its rotation", Bytes(quantised.begin(), quantised.end() - 3)},
        {"a quantised pose cut off in its position", Bytes(quantised.begin(), quantised.begin() + kGridAt + 4)},
        {"a grid position at the grid's end", quantisedWith(kGridAt + 2, {0x00, 0x80})},
        {"a quantised pose with both forms of scale", quantisedWithFlags(quantised[kFlagsAt] | 4096 | 256)},
        {"a quantised pose with a scale flagged but missing", quantisedWithFlags(quantised[kFlagsAt] | 4096)},
        {"both forms of rotation", quantisedWithFlags(quantised[kFlagsAt] | 64)},
        {"a turn about the vertical axis as a whole packed rotation", quantisedWith(kRotationAt, packedTurn)},
        {"a turn about the vertical axis with bits past its step", [&] {
             Bytes bytes = turned;
             // Sets bit 10 of the two-byte turn, which its coding leaves unused.
             bytes[kRotationAt + 1] |= 0x04;
             return bytes;
         }()},
        {"a turn about the vertical axis cut off", Bytes(turned.begin(), turned.begin() + kRotationAt + 1)},
    };
    {
        SpawnRecord decoded;
        PayloadReader reader(turned);
        ASSERT_TRUE(Decode(reader, decoded)) << "the unchanged turning record reads";
        // The short form must unpack to the rotation that the general packing gives, not merely to
        // one close to it.
        EXPECT_EQ(QuantizeRotation(decoded.pose.rotation), turn);
    }
    {
        SpawnRecord decoded;
        PayloadReader reader(quantised);
        ASSERT_TRUE(Decode(reader, decoded)) << "the unchanged quantised record reads";
        EXPECT_TRUE(decoded.quantisedPose && decoded.scaleFromTemplate);
    }
    for (const auto& testCase : quantisedSpawns) {
        SpawnRecord decoded;
        PayloadReader reader(testCase.bytes);
        EXPECT_FALSE(Decode(reader, decoded)) << testCase.what;
    }
    for (const auto& testCase : spawns) {
        SpawnRecord decoded;
        PayloadReader reader(testCase.bytes);
        EXPECT_FALSE(Decode(reader, decoded)) << testCase.what;
    }

    // After its kind byte a despawn is an object id and nothing else, so an empty body, a cut
    // number, a long form and a spare byte cover the ways it can go wrong.
    const struct {
        const char* what;
        Bytes bytes;
    } despawns[] = {
        {"no id", {}},
        {"an id cut off", {0x85}},
        {"an id spelt long", {0x85, 0x00}},
        {"something after the id", {0x05, 0x00}},
    };
    for (const auto& testCase : despawns) {
        Despawn decoded;
        PayloadReader reader(testCase.bytes);
        EXPECT_FALSE(Decode(reader, decoded)) << testCase.what;
    }

    // Whole coded calls, their kind byte first.
    const struct {
        const char* what;
        Bytes bytes;
    } codedCalls[] = {
        {"a code without an object", {0x85}},
        {"an object id cut off", {0x85, 0x85}},
        {"an object id spelt long", {0x85, 0x85, 0x00}},
    };
    for (const auto& testCase : codedCalls) {
        MessageKind kind = MessageKind::Bundle;
        ASSERT_TRUE(KindOf(testCase.bytes[0], kind)) << testCase.what;
        CodedCall decoded;
        // Done here as a receiver has to do it: the code comes from the kind byte, and the body
        // that is decoded starts at the object id.
        decoded.code = testCase.bytes[0] & CodedCall::kMaxCode;
        PayloadReader reader(std::span<const std::uint8_t>(testCase.bytes).subspan(1));
        EXPECT_FALSE(Decode(reader, decoded)) << testCase.what;
    }
    {
        MessageKind kind = MessageKind::Bundle;
        EXPECT_FALSE(KindOf(0x80, kind)) << "code 0 opens no message";
        // The body is a valid object id, so the code alone is at fault. The decoder itself checks
        // the range, besides the check made on the kind byte.
        for (const std::uint8_t code : {std::uint8_t{0}, std::uint8_t{CodedCall::kMaxCode + 1}}) {
            CodedCall decoded;
            decoded.code = code;
            const Bytes body = {0x01};
            PayloadReader reader(body);
            EXPECT_FALSE(Decode(reader, decoded)) << "code " << int(code);
        }
    }

    const Bytes pose(12, 0);
    // Builds a change of object 5 to parent 2 with the given flags and a number of zero bytes for
    // the pose. Twelve bytes are a position at the origin.
    const auto parentChange = [&](std::uint8_t poseFlags, std::size_t poseBytes) {
        Bytes bytes = {0x05, 0x02, poseFlags};
        for (std::size_t i = 0; i < poseBytes; ++i) bytes.push_back(0);
        return bytes;
    };
    // The zero rotation is complete, with all 28 bytes there, but a quaternion of zero length is
    // no rotation, so it is refused for its value and not for its size.
    const struct {
        const char* what;
        Bytes bytes;
    } parentChanges[] = {
        {"an unknown flag", parentChange(1, 12)},
        {"a parent's flag", parentChange(16, 12)},
        {"flags spelt long", {0x05, 0x02, 0x80, 0x00, F0, F0, F0}},
        {"a scale flagged but missing", parentChange(64, 12)},
        {"a zero rotation", parentChange(32, 12 + 16)},
        {"no flags byte", {0x05, 0x02}},
        {"itself as parent", {0x05, 0x05, 0x00, F0, F0, F0}},
    };
    {
        ParentChange decoded;
        const Bytes valid = parentChange(0, 12);
        PayloadReader reader(valid);
        // Zero flags and a position are a complete change with the default rotation and scale,
        // which makes the cases below differ from a valid message by one thing each.
        ASSERT_TRUE(Decode(reader, decoded)) << "a change at the default pose reads";
    }
    for (const auto& testCase : parentChanges) {
        ParentChange decoded;
        PayloadReader reader(testCase.bytes);
        EXPECT_FALSE(Decode(reader, decoded)) << testCase.what;
    }
}

TEST(ProtocolTest, TransformBatchesOpenWithTheirHeaderAndEntriesFollowToTheEnd) {
    using namespace net_protocol;
    PayloadWriter writer;
    // Batches 0x0707 and 0x0704 of the sixteen before the acknowledged one missed; the time
    // 300 ms after the batch of the shared baseline; the sequence number whole, the
    // acknowledgement's low byte alone.
    TransformBatchHeader header{0x01020304, 0x0506, 0x0708, 0xFFF6, 2, 0x01020304 - 300};
    // Sends the low byte of the acknowledgement, 0x08, and leaves the high byte to be restored by
    // the receiver. The sequence number keeps both bytes in this header.
    header.ackLowByte = true;
    Encode(writer, header);
    // A new rotation against the state two batches back, the batch's shared baseline, of the
    // second object of that batch; and one against a baseline five back.
    const std::vector<NetworkObjectId> sharedIds = {1, 3, 40};
    // The ids in the batch that served as the shared baseline, in ascending order. Entries are
    // placed against this list, which both sides know, so most ids need not be written.
    TransformDelta entry;
    // Object 3 is the second id in the list. Coming after no object at all, its entry has to pass
    // over one id, which fits the first byte.
    entry.networkObjectId = 3;
    entry.flags = TransformDelta::kHasBaseline | TransformDelta::kRotationWhole;
    entry.baselineOffset = 2;
    entry.rotation = 0xA0B0C0D0;
    TransformDelta older = entry;
    older.networkObjectId = 4;
    // Differs from the offset the batch shares, so the entry has to carry its own, along with the
    // extra flag byte that announces it.
    older.baselineOffset = 5;
    older.rotation = 0x01020304;
    // Then the third object of the shared batch, passing over none, and an object 60 on.
    TransformDelta next = entry;
    next.networkObjectId = 40;
    // Has a baseline and no change: the state is what the baseline predicts, and the entry comes
    // down to one zero byte.
    next.flags = TransformDelta::kHasBaseline;
    TransformDelta far = next;
    // Object 100 is not in the shared list, so it is named by its distance from the entry before,
    // 100 - 40 = 60.
    far.networkObjectId = 100;
    // Each call is given the id of the entry before, as ids are coded relative to it. Entries must
    // go in ascending order of id, starting from no object.
    EncodeEntry(writer, entry, kNoNetworkObject, header.baselineOffset, sharedIds);
    EncodeEntry(writer, older, entry.networkObjectId, header.baselineOffset, sharedIds);
    EncodeEntry(writer, next, older.networkObjectId, header.baselineOffset, sharedIds);
    EncodeEntry(writer, far, next.networkObjectId, header.baselineOffset, sharedIds);
    // The first byte 0x46 holds the shared offset 2, the flag for a whole sequence number and the
    // flag for missed batches. Then come the sequence number, the acknowledgement's low byte, 0x09
    // for the missed batches, which is 0xFFF6 inverted, and 300 as 0xAC 0x02. In the second entry,
    // the byte after the first sets the baseline bit, the bit for more flags and an id step of 1.
    // The step of 60 does not fit its five bits, so it follows as a number of its own.
    constexpr std::uint8_t kExtended = TransformDelta::kExtended << TransformDelta::kPlaceShift;
    const Bytes expected = {static_cast<std::uint8_t>(MessageKind::Transforms),
                            0x46, 0x06, 0x05, 0x08, 0x09, 0xAC, 0x02,
                            (1 << TransformDelta::kPlaceShift) | TransformDelta::kRotationWhole,
                            0xD0, 0xC0, 0xB0, 0xA0,
                            kExtended | TransformDelta::kRotationWhole, 0x01 | 0x04 | 1 << 3,
                            TransformDelta::kMoreOwnOffset, 0x05,
                            0x04, 0x03, 0x02, 0x01,
                            0x00,
                            kExtended, 0x01, 60};
    EXPECT_EQ(writer.Bytes(), expected);
    PayloadWriter whole;
    // Encoding the batch in one go must give the same bytes as the header and entries written one
    // by one.
    Encode(whole, TransformBatch{header, {entry, older, next, far}, sharedIds});
    EXPECT_EQ(whole.Bytes(), expected);

    PayloadReader reader(std::span<const std::uint8_t>(expected).subspan(1));
    TransformBatch decoded;
    ASSERT_TRUE(Decode(reader, decoded));
    // Before resolving, the time is the span since the shared batch and the acknowledgement is a
    // low byte. They cannot be used as whole values yet.
    EXPECT_EQ(decoded.header.sendTimeMs, 300u) << "since the batch of the shared baseline";
    EXPECT_TRUE(decoded.header.ackLowByte);
    EXPECT_FALSE(decoded.header.sequenceLowByte);
    EXPECT_EQ(decoded.header.ack, 0x08u);
    // What the receiver remembers of the batch two back: when it was sent and which objects it
    // held. Resolving adds the 300 ms to that time and turns places in the list into ids.
    const SharedBatch shared{0x01020304 - 300, sharedIds};
    ASSERT_TRUE(Resolve(decoded, &shared));
    EXPECT_EQ(decoded.header.sendTimeMs, 0x01020304u);
    EXPECT_EQ(decoded.header.sequence, 0x0506u);
    EXPECT_EQ(decoded.header.ackBits, 0xFFF6u);
    EXPECT_EQ(decoded.header.baselineOffset, 2u);
    ASSERT_EQ(decoded.entries.size(), 4u);
    // Entries get their time from the batch once it is resolved, since they do not carry one.
    EXPECT_EQ(decoded.entries[1].timeMs, 0x01020304u);
    const NetworkObjectId ids[] = {3, 4, 40, 100};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(decoded.entries[i].networkObjectId, ids[i]);
    EXPECT_EQ(decoded.entries[0].rotation, 0xA0B0C0D0u);
    EXPECT_EQ(decoded.entries[0].baselineOffset, 2u);
    EXPECT_EQ(decoded.entries[1].baselineOffset, 5u);
    EXPECT_EQ(decoded.entries[2].baselineOffset, 2u);
    // Whether an offset had to be written depends on the batch it travelled in, so the decoder
    // drops that flag and keeps the offset.
    EXPECT_EQ(decoded.entries[1].more, 0u) << "the offset's flag is the coding's own";
    EXPECT_EQ(decoded.entries[1].flags & TransformDelta::kMore, 0u);
    // An entry cut short fails the whole batch.
    PayloadReader shortReader(std::span<const std::uint8_t>(expected).subspan(1, expected.size() - 2));
    // The last byte is missing, which is the id step of 60 in the last entry. The three good
    // entries before it do not save the batch.
    EXPECT_FALSE(Decode(shortReader, decoded));
    // An acknowledgement alone, of everything, has no offset to share.
    PayloadWriter ack;
    Encode(ack, TransformBatchHeader{0x01020304, 0, 0x0708, 0xFFFF, 2});
    // Sequence number 0 means that the batch has no number, so the offset of 2 in the header is
    // left out and the time goes whole. All sixteen earlier batches arrived, so no byte for missed
    // ones is sent either.
    EXPECT_EQ(ack.Bytes(), Bytes({static_cast<std::uint8_t>(MessageKind::Transforms),
                                  0x18, 0x08, 0x07, 0x04, 0x03, 0x02, 0x01}));
    // Nor a batch that shares none, whose time goes whole; nor one that acknowledges none.
    PayloadWriter alone;
    TransformBatchHeader first{0x01020304, 0x0506};
    // With a one-byte sequence number, no acknowledgement and no shared baseline, what is left is
    // the first byte, 0x06 and the four bytes of time.
    first.sequenceLowByte = true;
    Encode(alone, first);
    EXPECT_EQ(alone.Bytes(), Bytes({static_cast<std::uint8_t>(MessageKind::Transforms),
                                    0x20, 0x06, 0x04, 0x03, 0x02, 0x01}));
    // A shared offset past what the first byte holds follows it.
    PayloadWriter distant;
    Encode(distant, TransformBatchHeader{0x01020304, 0x0506, 0, 0, 200, 0x01020304 - 5});
    // The first byte's low two bits hold offsets up to 2; a 3 there says that the offset follows,
    // here 200 as 0xC8 0x01. The time is 5 ms since the shared batch.
    EXPECT_EQ(distant.Bytes(), Bytes({static_cast<std::uint8_t>(MessageKind::Transforms),
                                      0x27, 0x06, 0x05, 0xC8, 0x01, 0x05}));
}

// The low bytes of a header's numbers are placed after what the receiver last had: the sequence
// number past the newest batch got, the acknowledgement from the newest one taken in, across the
// wrap that skips 0.
TEST(ProtocolTest, LowBytesOfAHeaderArePlacedAfterWhatTheLinkLastHad) {
    using namespace net_protocol;
    // Each case gives the state of the link and the whole numbers the peer meant. In the case of
    // 255 on, a low byte reaches as far as it can: 1255 is the last number after 1000 that its
    // eight bits can tell apart.
    const struct {
        const char* what;
        std::uint16_t received;   // the newest batch got from the peer (0: none)
        std::uint16_t sent;       // how many batches went to the peer, all acknowledged
        std::uint16_t sequence;   // the peer's batch, whole
        std::uint16_t ack;        // the peer's acknowledgement, whole
    } cases[] = {
        {"the first batch", 0, 0, 1, 0},
        {"the next", 41, 30, 42, 30},
        {"past the low byte's wrap", 0x01FE, 0x02FF, 0x0203, 0x0300 - 1},
        {"255 on", 1000, 1000, 1255, 1000},
        {"past the numbers' wrap, which skips 0", 0xFFFE, 0xFFFF, 2, 0xFFFF},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        TransformBaselines link;
        // The link got the peer's batches up to received in order, and sent it sent of its own.
        // It took in an acknowledgement of every hundredth of its own.
        for (std::uint32_t sequence = item.received > 200 ? item.received - 200u : 1u; item.received != 0 && sequence <= item.received; ++sequence) {
            ASSERT_TRUE(link.NoteReceived(static_cast<std::uint16_t>(sequence), 0));
        }
        // Sends batches so the link knows which numbers it used. With 767 sent, the newest one
        // acknowledged is 701, and the low byte 0xFF placed from there gives 767 again.
        for (std::uint32_t i = 0; i < item.sent; ++i) {
            const std::uint16_t sequence = link.NextSequence();
            link.CommitBatch({}, 0);
            if (i % 100 == 0) link.OnAck(sequence, 0);
        }
        TransformBatchHeader header{0, item.sequence, item.ack, 0xFFFF};
        header.sequenceLowByte = true;
        header.ackLowByte = item.ack != 0;
        PayloadWriter writer;
        Encode(writer, header);
        // The kind byte, the first header byte, one byte of sequence number and four of time make
        // 7; an acknowledgement's low byte adds one.
        EXPECT_EQ(writer.Size(), item.ack != 0 ? 8u : 7u);
        PayloadReader reader(std::span<const std::uint8_t>(writer.Bytes()).subspan(1));
        TransformBatch decoded;
        ASSERT_TRUE(Decode(reader, decoded));
        // Both low bytes are restored here, from the batches noted as received and the
        // acknowledgements taken in above. Decoding alone could not do it, as it knows nothing of
        // the link.
        ASSERT_TRUE(link.ResolveHeader(decoded.header));
        EXPECT_EQ(decoded.header.sequence, item.sequence);
        EXPECT_EQ(decoded.header.ack, item.ack);
    }
    // A low byte that comes to 0 numbers no batch.
    TransformBaselines link;
    ASSERT_TRUE(link.NoteReceived(0xFFFE, 0));
    TransformBatchHeader header{0, 0};
    header.sequenceLowByte = true;
    // The next number after 0xFFFE whose low byte is 0 is the one that the count skips at its
    // wrap, so the header is refused.
    EXPECT_FALSE(link.ResolveHeader(header));
}

TEST(ProtocolTest, AFlyingEntryCarriesItsVelocityLast) {
    using namespace net_protocol;
    TransformEntry state;
    state.networkObjectId = 300;
    state.flags = TransformEntry::kHasAge | TransformEntry::kHasVelocity;
    // The values here are multiples of 1/128, so they come back exactly and can be compared with
    // equality.
    ASSERT_TRUE(QuantizePosition(glm::vec3(1.5f, -2.0f, 40.0f), state.position));
    state.rotation = 7;
    state.ageMs = -3;
    ASSERT_TRUE(QuantizePosition(glm::vec3(12.0f, 0.0f, -0.5f), state.velocity));
    PayloadWriter writer;
    // Made without a baseline, so the delta is a keyframe that carries its whole state.
    Encode(writer, TransformBatch{{5, 1}, {MakeDelta(state, nullptr, 0)}});
    const Bytes bytes = writer.Bytes();
    // The velocity uses the grid of positions, 128 steps to the unit: 12 is 1536 or 0x0600, and
    // -0.5 is -64 or 0xFFC0, each with its low byte first.
    const Bytes velocity = {0x00, 0x06, 0x00, 0x00, 0xC0, 0xFF};
    ASSERT_GE(bytes.size(), velocity.size());
    EXPECT_EQ(Bytes(bytes.end() - 6, bytes.end()), velocity);
    PayloadReader reader(std::span<const std::uint8_t>(bytes).subspan(1));
    TransformBatch decoded;
    ASSERT_TRUE(Decode(reader, decoded));
    // No remembered batch is needed, as this one shares no baseline and names its object by an id
    // step.
    ASSERT_TRUE(Resolve(decoded, nullptr));
    ASSERT_EQ(decoded.entries.size(), 1u);
    EXPECT_EQ(decoded.entries[0].networkObjectId, 300u);
    TransformEntry resolved;
    ASSERT_TRUE(ApplyDelta(decoded.entries[0], nullptr, resolved));
    EXPECT_EQ(resolved.ageMs, -3);
    EXPECT_EQ(DequantizePosition(resolved.velocity), glm::vec3(12.0f, 0.0f, -0.5f));
    EXPECT_EQ(EntryPosition(resolved), glm::vec3(1.5f, -2.0f, 40.0f));
    EXPECT_TRUE(SameState(resolved, state));
    // Drops the last byte of the velocity, which is the last of the message.
    PayloadReader shortReader(std::span<const std::uint8_t>(bytes).subspan(1, bytes.size() - 2));
    EXPECT_FALSE(Decode(shortReader, decoded));
}

TEST(ProtocolTest, TransformChangesAreAsSmallAsTheyFitAndRebuildTheState) {
    using namespace net_protocol;
    // The state that the receiver is taken to have already. It has no earlier state to carry
    // motion on from, so the prediction is the baseline itself and the sizes below are those of
    // the plain changes.
    TransformEntry baseline;
    baseline.networkObjectId = 9;
    ASSERT_TRUE(QuantizePosition(glm::vec3(10.0f, 0.5f, -3.0f), baseline.position));
    baseline.rotation = QuantizeRotation(glm::angleAxis(0.3f, glm::vec3(0.0f, 1.0f, 0.0f)));
    // The form follows the size of the change. A nudge packs -2 to 2 on each of three axes into
    // one byte, a step takes a signed byte per axis, and a whole position takes six bytes. A
    // change of -128 therefore still fits a step, while +128 does not. In the turn past the
    // largest component, the packed components no longer mean the same thing, so a difference
    // would be useless and the rotation goes whole.
    const struct {
        const char* what;
        std::function<void(TransformEntry&)> change;
        // The entry's, its baseline the batch's shared one, its object the shared batch's first
        // past the entry before (one byte for both); with other flags two bytes for them and a
        // one-byte id step.
        std::size_t bytes;
    } cases[] = {
        {"nothing", [](TransformEntry&) {}, 1},
        {"a nudge", [](TransformEntry& s) { s.position[0] += 2; s.position[1] -= 1; s.position[2] -= 2; }, 1 + 1},
        {"a small step", [](TransformEntry& s) { s.position[0] += 100; s.position[2] -= 128; }, 1 + 3},
        {"a long step", [](TransformEntry& s) { s.position[1] += 128; }, 1 + 6},
        {"off the grid", [](TransformEntry& s) { s.flags |= TransformEntry::kFullPosition; s.fullPosition = glm::vec3(5e3f); }, 3 + 12},
        {"a turn about one axis", [](TransformEntry& s) { s.rotation = QuantizeRotation(glm::angleAxis(0.9f, glm::vec3(0.0f, 1.0f, 0.0f))); }, 1 + 2},
        {"a small turn about two axes", [](TransformEntry& s) { s.rotation += 2 - (1 << 10); }, 1 + 1},
        {"a turn about two axes", [](TransformEntry& s) { s.rotation ^= 5 | (3 << 10); }, 1 + 4},
        {"a turn past the largest component",
         [](TransformEntry& s) { s.rotation = QuantizeRotation(glm::angleAxis(2.5f, glm::vec3(0.0f, 1.0f, 0.0f))); }, 1 + 4},
        {"an age", [](TransformEntry& s) { s.flags |= TransformEntry::kHasAge; s.ageMs = -20; }, 1 + 1},
        {"a flight", [](TransformEntry& s) { s.velocity[2] = 640; }, 2 + 6},
        {"a jump", [](TransformEntry& s) { s.jump = 1; }, 3 + 1},
        {"a uniform scale", [](TransformEntry& s) { s.scale = glm::vec3(0.25f); }, 3 + 4},
        {"a scale", [](TransformEntry& s) { s.scale = glm::vec3(2.0f, 1.0f, 2.0f); }, 3 + 12},
        {"local space", [](TransformEntry& s) { s.flags |= TransformEntry::kLocalSpace; }, 3},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        TransformEntry state = baseline;
        item.change(state);
        PayloadWriter writer;
        const std::vector<NetworkObjectId> shared = {2, 9, 11};
        // The entry before was object 8, and the first shared id past it is 9, so no id is passed
        // over and one byte holds both the place and the flags.
        EncodeEntry(writer, MakeDelta(state, &baseline, 4), 8, 4, shared);
        EXPECT_EQ(writer.Size(), item.bytes);
        PayloadReader reader(writer.Bytes());
        TransformDelta decoded;
        ASSERT_TRUE(DecodeEntry(reader, decoded, 4));
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_EQ(decoded.baselineOffset, 4u);
        // The object is named in one of two ways: as the next shared id, or, when the second byte
        // is there anyway, by an id step of 1 from 8 to 9.
        EXPECT_EQ(decoded.idStep == 1 || (decoded.idStep == 0 && decoded.sharedSkip == 0), true);
        // An entry does not spell out its id. Resolving would fill it in; this test decodes a lone
        // entry and does it by hand.
        decoded.networkObjectId = baseline.networkObjectId;
        TransformEntry resolved;
        ASSERT_TRUE(ApplyDelta(decoded, &baseline, resolved));
        EXPECT_TRUE(SameState(resolved, state));
        // The jump travels as a counter. A value that differs from the baseline's is what marks
        // the rebuilt state as a teleport, so the mark is not sent as such.
        EXPECT_EQ((resolved.flags & TransformEntry::kTeleport) != 0, state.jump != baseline.jump);
        // Without its baseline a change means nothing, and a keyframe stands on its own.
        EXPECT_FALSE(ApplyDelta(decoded, nullptr, resolved));
        // A keyframe is refused when a baseline is passed in, too: the caller has to look up a
        // baseline exactly when the entry says it has one.
        EXPECT_FALSE(ApplyDelta(MakeDelta(state, nullptr, 0), &baseline, resolved));
        ASSERT_TRUE(ApplyDelta(MakeDelta(state, nullptr, 0), nullptr, resolved));
        EXPECT_TRUE(SameState(resolved, state));
    }
    // A step from a position off the grid, and a step off its edge, fit no baseline.
    TransformDelta step = MakeDelta(baseline, &baseline, 1);
    // Made from equal states, so the delta is empty until this flag adds a step. The first check
    // combines it with a baseline whose position is not on the grid and so has no steps to add to.
    step.flags |= TransformDelta::kPositionStep;
    TransformEntry resolved;
    TransformEntry far = baseline;
    far.flags |= TransformEntry::kFullPosition;
    EXPECT_FALSE(ApplyDelta(step, &far, resolved));
    TransformEntry edge = baseline;
    // The last position on the grid; one step more would not fit 16 bits and must be refused, not
    // wrapped round.
    edge.position[0] = 32767;
    step.step[0] = 1;
    EXPECT_FALSE(ApplyDelta(step, &edge, resolved));
    // A turn of no component, or off the end of one, fits none either.
    TransformDelta turn = MakeDelta(baseline, &baseline, 1);
    turn.flags |= TransformDelta::kRotationTurn;
    // The top two bits choose the component to turn, and there are three of them, 0 to 2, so a 3
    // chooses none. The second value chooses component 0 but adds 8191 steps, far more than its
    // ten bits hold.
    turn.rotationTurn = 3 << 14;
    EXPECT_FALSE(ApplyDelta(turn, &baseline, resolved));
    turn.rotationTurn = 0x1FFF;
    EXPECT_FALSE(ApplyDelta(turn, &baseline, resolved));
}

// A baseline that came 100 ms after the state it was coded against, at x = 10 and x = 11 on the
// grid, turning by 4 steps of its first packed component.
TEST(ProtocolTest, PredictionsCarryOnTheMotionWithinTheGridAndTheirSpan) {
    using namespace net_protocol;
    TransformEntry baseline;
    baseline.networkObjectId = 9;
    baseline.timeMs = 5000;
    baseline.position[0] = 11;
    baseline.rotation = QuantizeRotation(glm::angleAxis(0.3f, glm::vec3(0.0f, 1.0f, 0.0f)));
    baseline.hasPrevious = true;
    baseline.previousPosition[0] = 10;
    // The first packed component lies in bits 20 to 29, so this puts the earlier rotation 4 steps
    // of it behind.
    baseline.previousRotation = baseline.rotation - (4u << 20);
    baseline.previousTimeMs = 4900;
    // The motion is scaled by time and rounded, then added. At 5050 half of one step is 0.5, which
    // becomes 1 and gives 12. With the earlier x at 12 the motion over 150 ms is -1.5, which
    // becomes -2 and gives 9; rounding the sum of 9.5 would give 10. No time on, time running
    // back, too long a gap or no earlier state leaves the baseline as it is.
    const struct {
        const char* what;
        std::function<void(TransformEntry&)> change;
        std::uint32_t timeMs;
        std::int16_t x;           // predicted
        int turned;               // steps of the first component, predicted
    } cases[] = {
        {"half the span on", [](TransformEntry&) {}, 5050, 12, 2},
        {"twice the span on", [](TransformEntry&) {}, 5200, 13, 8},
        {"a span and a half on, rounded away from zero", [](TransformEntry& b) { b.previousPosition[0] = 12; }, 5150, 9, 6},
        {"no time on", [](TransformEntry&) {}, 5000, 11, 0},
        {"back in time", [](TransformEntry&) {}, 4990, 11, 0},
        {"too far on", [](TransformEntry&) {}, 5000 + kMaxPredictionMs + 1, 11, 0},
        {"too long a span", [](TransformEntry& b) { b.previousTimeMs = 5000 - kMaxPredictionMs - 1; }, 5100, 11, 0},
        {"no span", [](TransformEntry& b) { b.previousTimeMs = 5000; }, 5100, 11, 0},
        {"no state before", [](TransformEntry& b) { b.hasPrevious = false; }, 5100, 11, 0},
        {"to the grid's edge and no further",
         [](TransformEntry& b) { b.position[0] = 32000; b.previousPosition[0] = -32000; }, 5100, 32767, 4},
        {"across a change of the largest component",
         [](TransformEntry& b) { b.previousRotation ^= 1u << 30; }, 5100, 12, 0},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        TransformEntry from = baseline;
        item.change(from);
        std::int16_t position[3];
        std::uint32_t rotation = 0;
        Predict(from, item.timeMs, position, rotation);
        EXPECT_EQ(position[0], item.x);
        EXPECT_EQ(position[1], 0);
        // Takes the first component out of both packed rotations and compares the steps between
        // them.
        EXPECT_EQ(static_cast<int>(rotation >> 20 & 1023) - static_cast<int>(from.rotation >> 20 & 1023), item.turned);
        // The other two components and the index of the largest must stay as they were, since they
        // did not differ between the two states.
        EXPECT_EQ(rotation & ~(1023u << 20), from.rotation & ~(1023u << 20));
        // What is predicted costs nothing, and comes back whole.
        TransformEntry state = from;
        // Sender and receiver both predict for the state's own time, so it has to be set before
        // the delta is made; another time would give another prediction and leave a difference to
        // send.
        state.timeMs = item.timeMs;
        std::copy(position, position + 3, state.position);
        state.rotation = rotation;
        const TransformDelta delta = MakeDelta(state, &from, 1);
        // No flag for position or rotation is set, which means that the entry carries no bytes for
        // either.
        EXPECT_EQ(delta.flags & (TransformDelta::kPositionMask | TransformDelta::kRotationMask), 0);
        TransformEntry resolved;
        ASSERT_TRUE(ApplyDelta(delta, &from, resolved));
        EXPECT_TRUE(SameState(resolved, state));
        // A step past the grid's edge from the prediction fits nothing.
        TransformDelta past = delta;
        past.flags |= TransformDelta::kPositionStep;
        past.step[0] = static_cast<std::int8_t>(position[0] > 0 ? 127 : -128);
        // The limit applies to the predicted position plus the step. From x = 12 a step of 127
        // gives 139 and is taken; from the grid's edge at 32767 it is refused. The expression
        // covers both kinds of case.
        EXPECT_EQ(ApplyDelta(past, &from, resolved), std::abs(position[0] + past.step[0]) <= 32767);
    }
}

TEST(ProtocolTest, MalformedTransformEntriesFailTheirBatch) {
    using namespace net_protocol;
    // An entry's first byte with the second byte after it; the second byte's bits, and the id
    // step of 1 in it.
    constexpr std::uint8_t kExt = TransformDelta::kExtended << TransformDelta::kPlaceShift;
    // Bits of an extended entry's second byte: one for having a baseline, one for a further byte
    // of flags, and the id step from bit 3 up. A case that leaves out the first is a keyframe.
    constexpr std::uint8_t kBased = 1;
    constexpr std::uint8_t kMore = 4;
    constexpr std::uint8_t kStep = 1 << 3;
    constexpr std::uint8_t kOwn = TransformDelta::kMoreOwnOffset;
    constexpr std::uint8_t kWholes = TransformDelta::kPositionWhole | TransformDelta::kRotationWhole;
    // Beyond lengths and unknown bits, the cases hold the coding to one form for each meaning. A
    // step of 0x1F, 31, fits the five bits of the second byte and may not follow as a number. An
    // own offset equal to the shared one must be left out, and a further flag byte with nothing
    // set must not be sent. A keyframe has nothing to step, nudge or turn from, so it needs a
    // whole position and a whole rotation.
    const struct {
        const char* what;
        Bytes entry;  // after a header of sequence 1 whose entries share a baseline offset of 1
    } cases[] = {
        {"a keyframe without a position", {kExt | TransformDelta::kRotationWhole, kStep, 0, 0, 0, 0}},
        {"a keyframe with a step", {kExt | TransformDelta::kPositionStep | TransformDelta::kRotationWhole, kStep, 1, 1, 1, 0, 0, 0, 0}},
        {"a keyframe without a whole rotation",
         {kExt | TransformDelta::kPositionWhole | TransformDelta::kRotationNudge, kStep, 0, 0, 0, 0, 0, 0, 0}},
        {"a keyframe turning", {kExt | TransformDelta::kPositionWhole | TransformDelta::kRotationTurn, kStep, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a keyframe with a baseline offset", {kExt | kWholes, kStep | kMore, kOwn, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"an extended entry cut short", {kExt}},
        {"an id step of 0", {kExt, kBased, 0x00}},
        {"an id step written as a number that fits the byte before", {kExt, kBased, 0x1F}},
        {"an id step cut short", {kExt, kBased, 0x80}},
        {"an id step past the largest id", {kExt, kBased, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}},
        {"a baseline offset of 0", {kExt, kBased | kStep | kMore, kOwn, 0x00}},
        {"a baseline offset beyond the range", {kExt, kBased | kStep | kMore, kOwn, 0x80, 0x80, 0x02}},
        {"a baseline offset of its own that is the shared one", {kExt, kBased | kStep | kMore, kOwn, 0x01}},
        {"unknown more flags", {kExt, kBased | kStep | kMore, 0x40}},
        {"an empty more byte", {kExt, kBased | kStep | kMore, 0x00}},
        {"a keyframe with a nudge", {kExt | TransformDelta::kPositionNudge | TransformDelta::kRotationWhole, kStep, 0, 0, 0, 0, 0}},
        {"a nudge past its three axes", {TransformDelta::kPositionNudge, 125}},
        {"a nudge cut short", {TransformDelta::kPositionNudge}},
        {"a rotation nudge past its three components", {TransformDelta::kRotationNudge, 0xFF}},
        {"an age cut short", {TransformDelta::kHasAge}},
        {"a full position that is a step",
         {kExt | TransformDelta::kPositionStep, kBased | kStep | kMore, TransformDelta::kMoreFullPosition, 1, 1, 1}},
        {"a full position that is the predicted one", {kExt, kBased | kStep | kMore, TransformDelta::kMoreFullPosition}},
        {"a scale both uniform and whole",
         {kExt, kBased | kStep | kMore, TransformDelta::kMoreScale | TransformDelta::kMoreUniformScale, 0, 0, 0x80, 0x3F,
          0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F}},
        {"a uniform scale cut short", {kExt, kBased | kStep | kMore, TransformDelta::kMoreUniformScale, 0, 0, 0x80}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const Bytes bytes = BatchSharingOneBack(item.entry);
        PayloadReader reader(std::span<const std::uint8_t>(bytes).subspan(1));
        TransformBatch decoded;
        // Decoding alone must refuse these; none of them gets as far as being resolved against a
        // remembered batch.
        EXPECT_FALSE(Decode(reader, decoded));
    }
    // The header's first byte: the shared offset in its low two bits, then a whole sequence
    // number, none, a whole acknowledgement, none, missed batches.
    const struct {
        const char* what;
        Bytes batch;  // after the kind byte
    } batches[] = {
        {"an entry against the shared baseline of a batch that shares none", {0x24, 0x01, 0x00, 0, 0, 0, 0, 0x00}},
        {"unknown header bits", {0xA4, 0x01, 0x00, 0, 0, 0, 0}},
        {"no sequence number and a whole one", {0x2C, 0, 0, 0, 0}},
        {"no sequence number and a shared offset", {0x29, 0x01, 0}},
        {"no acknowledgement and a whole one", {0x34, 0x01, 0x00, 0, 0, 0, 0}},
        {"no acknowledgement and missed batches", {0x64, 0x01, 0x00, 0x01, 0, 0, 0, 0}},
        {"a whole sequence number of 0", {0x24, 0x00, 0x00, 0, 0, 0, 0}},
        {"a whole acknowledgement of 0", {0x14, 0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0}},
        {"no missed batches written as missed", {0x54, 0x01, 0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0}},
        {"acknowledgement bits beyond sixteen", {0x54, 0x01, 0x00, 0x01, 0x00, 0x80, 0x80, 0x04, 0, 0, 0, 0}},
        {"a shared baseline offset beyond the range", {0x27, 0x01, 0x00, 0x80, 0x80, 0x02, 0x00}},
        {"a shared baseline offset the first byte holds", {0x27, 0x01, 0x00, 0x02, 0x00}},
        {"a header cut short before its shared offset", {0x27, 0x01, 0x00}},
        {"a header cut short before its sequence number", {0x20}},
        {"a header cut short before its acknowledgement", {0x08}},
        {"a time since the shared batch cut short", {0x25, 0x01, 0x00, 0x80}},
        {"a time since the shared batch beyond 32 bits", {0x25, 0x01, 0x00, 0x80, 0x80, 0x80, 0x80, 0x10}},
        {"a whole time cut short", {0x24, 0x01, 0x00, 0, 0, 0}},
    };
    for (const auto& item : batches) {
        SCOPED_TRACE(item.what);
        PayloadReader reader(item.batch);
        TransformBatch decoded;
        EXPECT_FALSE(Decode(reader, decoded));
    }
    // Entries in a batch without a sequence number could never be acknowledged.
    TransformEntry state;
    PayloadWriter writer;
    // The header's sequence number is 0, which means none, and the entry itself is a valid
    // keyframe.
    Encode(writer, TransformBatch{{0, 0}, {MakeDelta(state, nullptr, 0)}});
    PayloadReader reader(std::span<const std::uint8_t>(writer.Bytes()).subspan(1));
    TransformBatch decoded;
    EXPECT_FALSE(Decode(reader, decoded));
    // A batch of keyframes as long as a batch may be is taken, one entry longer is not.
    TransformBatch many{{0, 1}, {}};
    // Adds keyframes until the encoded batch first exceeds the limit. Without its last entry it is
    // then the longest that fits, whatever size an entry has. The ids rise by one, as entries are
    // coded in ascending order.
    for (PayloadWriter sized; sized.Size() <= TransformBatch::kMaxBytes;) {
        state.networkObjectId = static_cast<NetworkObjectId>(many.entries.size() + 1);
        many.entries.push_back(MakeDelta(state, nullptr, 0));
        sized = PayloadWriter();
        Encode(sized, many);
    }
    PayloadWriter longest;
    Encode(longest, TransformBatch{many.header, {many.entries.begin(), many.entries.end() - 1}});
    PayloadWriter tooLong;
    Encode(tooLong, many);
    PayloadReader longestReader(std::span<const std::uint8_t>(longest.Bytes()).subspan(1));
    EXPECT_TRUE(Decode(longestReader, decoded));
    PayloadReader tooLongReader(std::span<const std::uint8_t>(tooLong.Bytes()).subspan(1));
    EXPECT_FALSE(Decode(tooLongReader, decoded));
}

// A decoded batch's entries find their objects from the batch of its shared baseline, or fail it.
TEST(ProtocolTest, EntriesFindTheirObjectsAmongTheSharedBaselinesOrFailTheirBatch) {
    using namespace net_protocol;
    constexpr std::uint8_t kExt = TransformDelta::kExtended << TransformDelta::kPlaceShift;
    // In ascending order and with gaps, so that ids found by place and ids found by step can be
    // told apart.
    const std::vector<NetworkObjectId> shared = {4, 9, 10, 30, 31, 32, 33, 34, 35, 36};
    // An entry's top three bits say how many shared ids to pass over, counting from the first one
    // past the entry before. After 9, passing over one id skips 10 and gives 30; passing over five
    // more skips 31 to 35 and gives 36. In the case past the end, the first entry lands on 30 and
    // the next would have to pass over all six ids that are left.
    const struct {
        const char* what;
        Bytes entries;  // after a header of sequence 1 sharing a baseline offset of 1
        std::vector<NetworkObjectId> ids;  // none: the batch fails
    } cases[] = {
        {"each the next", {0, 0, 0}, {4, 9, 10}},
        {"passing over some", {1 << 5, 1 << 5, 5 << 5}, {9, 30, 36}},
        {"after an entry by its id step, past it", {kExt, 0x01 | 20 << 3, 0}, {20, 30}},
        {"past the end", {3 << 5, 6 << 5, 1 << 5}, {}},
        {"after the last", {kExt, 0x01, 40, 0}, {}},
        {"an id step past the largest id",
         {kExt, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, kExt, 0x01 | 1 << 3}, {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const Bytes bytes = BatchSharingOneBack(item.entries);
        PayloadReader reader(std::span<const std::uint8_t>(bytes).subspan(1));
        TransformBatch decoded;
        // Decoding succeeds even in the failing cases, as the bytes are well formed. The list of
        // shared ids is needed to see that an entry points past its end.
        ASSERT_TRUE(Decode(reader, decoded));
        const SharedBatch batch{0, shared};
        ASSERT_EQ(Resolve(decoded, &batch), !item.ids.empty());
        if (item.ids.empty()) continue;
        ASSERT_EQ(decoded.entries.size(), item.ids.size());
        for (std::size_t i = 0; i < item.ids.size(); ++i) EXPECT_EQ(decoded.entries[i].networkObjectId, item.ids[i]);
        // And they go again as they came.
        PayloadWriter again;
        // Encoding picks one form for each entry, so a resolved batch written again must give the
        // bytes it came from.
        Encode(again, TransformBatch{decoded.header, decoded.entries, shared});
        EXPECT_EQ(again.Bytes(), bytes);
    }
}

TEST(ProtocolTest, DisconnectDataCarriesTheReasonAboveTheVersion) {
    using namespace net_protocol;
    // The reason takes the top byte and the version the other three, so both fit the single 32-bit
    // number that ENet carries with a disconnect.
    EXPECT_EQ(Encode(DisconnectData{DisconnectReason::NotApproved, 2}), 0x02000002u);
    // The version keeps its low 24 bits only.
    EXPECT_EQ(Encode(DisconnectData{DisconnectReason::ProtocolMismatch, 0x12345678}), 0x01345678u);
    DisconnectData decoded;
    ASSERT_TRUE(Decode(0x03000007u, decoded));
    EXPECT_EQ(decoded.reason, DisconnectReason::ServerShutdown);
    EXPECT_EQ(decoded.protocolVersion, 7u);
    ASSERT_TRUE(Decode(Encode(DisconnectData{DisconnectReason::Kicked, 3}), decoded));
    EXPECT_EQ(decoded.reason, DisconnectReason::Kicked);
    // ENet's own disconnects carry 0: no reason.
    ASSERT_TRUE(Decode(0u, decoded));
    EXPECT_EQ(decoded.reason, DisconnectReason::None);
    EXPECT_FALSE(Decode(0x7F000002u, decoded));
    // An unknown reason makes decoding return false but still fills in the result: the reason
    // becomes None, not what the last call left, and the version is readable.
    EXPECT_EQ(decoded.reason, DisconnectReason::None);
    EXPECT_EQ(decoded.protocolVersion, 2u);

    ConnectData connect;
    // The connect data goes through the same kind of 32-bit number, and this build's own version
    // has to come back from it whole.
    ASSERT_TRUE(Decode(Encode(ConnectData{kProtocolVersion}), connect));
    EXPECT_EQ(connect.protocolVersion, kProtocolVersion);
}

}  // namespace
}  // namespace arena
