#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "net_test_harness.h"
#include "platform/net/net_protocol.h"
#include "platform/net/payload_reader.h"
#include "platform/net/payload_writer.h"

namespace arena {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <class... Args>
Bytes Encode(const Args&... args) {
    PayloadWriter writer;
    (writer.Write(args), ...);
    return writer.Take();
}

// 1.0f, 2.0f, 3.0f, 0.0f, 90.0f, 0.5f and -6.0f as little-endian bytes.
#define F1 0x00, 0x00, 0x80, 0x3F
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
    EXPECT_EQ(bytes.size(), 28u);
}

TEST(PayloadTest, MissileExplosionClientRpcIsSixtyFiveBytes) {
    const std::optional<std::vector<glm::vec3>> destroyed =
        std::vector<glm::vec3>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    const Bytes bytes = Encode(destroyed, glm::vec3(0.5f, 0, -6));
    const Bytes expected = {0x01, 0x04, 0x00, 0x00, 0x00, F1, F0, F0, F0, F1, F0, F0, F0, F1, F0, F0, F0,
                            FHALF, F0, FM6};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), 65u);
}

TEST(PayloadTest, TextIsPresenceCountAndUtf16Units) {
    EXPECT_EQ(Encode(std::optional<std::string>("AB")), (Bytes{0x01, 0x02, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42, 0x00}));
    EXPECT_EQ(Encode(std::optional<std::string>()), (Bytes{0x00}));
    EXPECT_EQ(Encode(std::optional<std::string>("")), (Bytes{0x01, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Encode(std::string("玩家")), (Bytes{0x01, 0x02, 0x00, 0x00, 0x00, 0xA9, 0x73, 0xB6, 0x5B}));
    // Outside the basic plane a character is two code units.
    EXPECT_EQ(Encode(std::string("\xF0\x9F\x98\x80")), (Bytes{0x01, 0x02, 0x00, 0x00, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
}

TEST(PayloadTest, ScalarsAreRawLittleEndian) {
    EXPECT_EQ(Encode(true, false), (Bytes{0x01, 0x00}));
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
    std::optional<std::vector<glm::vec3>> list{std::vector<glm::vec3>{}};
    bool flag = false;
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
        if (!testCase.accepted) continue;
        EXPECT_EQ(value, testCase.value);
        PayloadWriter writer;
        writer.WriteVarUInt(testCase.value);
        EXPECT_EQ(writer.Bytes(), testCase.bytes) << "the writer spells it the same way";
    }
}

// Feeds bytes to a registered call the way a received message is handled.
class CallDecodeTest : public ::testing::Test {
protected:
    static EngineConfig Config() {
        EngineConfig config;
        config.prefsDirectory = std::filesystem::temp_directory_path() / "arena-net-test-prefs";
        return config;
    }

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
    Bytes shortFire(fire.begin(), fire.end() - 1);
    Bytes longFire = fire;
    longFire.push_back(0);
    // Four vectors announced, three present.
    Bytes overCount = {0x01, 0x04, 0x00, 0x00, 0x00};
    for (int i = 0; i < 3 * 12 + 12; ++i) overCount.push_back(0);
    // A count that would need 48 GB.
    const Bytes hugeCount = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, F0, F0, F0};
    const Bytes oddText = {0x01, 0x02, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42};
    const Bytes badPresence = {0x02, 0x00, 0x00, 0x00, 0x00};
    const Bytes badBool = {0x02};
    const Bytes empty;

    const struct {
        const char* name;
        std::uint32_t id;
        const Bytes& bytes;
    } cases[] = {
        {"short", 1, shortFire},       {"long", 1, longFire},          {"count over bytes", 2, overCount},
        {"huge count", 2, hugeCount},  {"odd text", 3, oddText},       {"presence 2", 3, badPresence},
        {"bool 2", 4, badBool},        {"empty", 1, empty},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(Run(testCase.id, testCase.bytes), RemoteCallResult::BadPayload) << testCase.name;
    }
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(Run(1, fire), RemoteCallResult::Handled);
    EXPECT_EQ(Run(3, Bytes{0x00}), RemoteCallResult::Handled);
    EXPECT_EQ(runs, 2);
}

TEST_F(CallDecodeTest, MissingComponentIsReported) {
    SceneObject& bare = engine.CreateObject("bare");
    PayloadReader reader(Bytes{0x01});
    EXPECT_EQ(engine.PerEngine<RemoteCallTable>().Find(4)->invoke(bare, reader, {}), RemoteCallResult::MissingComponent);
    EXPECT_EQ(runs, 0);
}

TEST(FixedText32Test, KeepsAtMostTwentyNineBytesOfWholeCharacters) {
    EXPECT_EQ(FixedText32("Player 12").View(), "Player 12");
    EXPECT_EQ(FixedText32(std::string(40, 'x')).Length(), 29u);
    // Ten three-byte characters are 30 bytes: the tenth does not fit.
    std::string wide;
    for (int i = 0; i < 10; ++i) wide += "玩";
    EXPECT_EQ(FixedText32(wide).Length(), 27u);
}

TEST(FixedText32Test, TravelsAsLengthAndBytes) {
    EXPECT_EQ(Encode(FixedText32("Pl")), (Bytes{0x02, 'P', 'l'}));
    const Bytes tooLong = {30, 'x'};
    PayloadReader reader(tooLong);
    FixedText32 text;
    EXPECT_FALSE(reader.Read(text));
}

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
        const float angle = glm::degrees(2.0f * std::acos(std::min(1.0f, std::fabs(glm::dot(rotation, back)))));
        EXPECT_LT(angle, 0.3f) << euler.y;
    }
}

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
    EXPECT_TRUE(decoded.spawns.capacity() < 2);
}

TEST(ProtocolTest, TransformBatchesOpenWithTheirHeaderAndEntriesFollowToTheEnd) {
    using namespace net_protocol;
    PayloadWriter writer;
    const TransformBatchHeader header{0x01020304, 0x0506, 0x0708, 0x090A};
    Encode(writer, header);
    ASSERT_EQ(writer.Size(), TransformBatchHeader::kEncodedSize);
    // A new rotation against the state two batches back.
    TransformDelta entry;
    entry.networkObjectId = 3;
    entry.flags = TransformDelta::kHasBaseline | TransformDelta::kRotationWhole;
    entry.baselineOffset = 2;
    entry.rotation = 0xA0B0C0D0;
    EncodeEntry(writer, entry, kNoNetworkObject);
    const Bytes expected = {static_cast<std::uint8_t>(MessageKind::Transforms),
                            0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09,
                            0x03, TransformDelta::kHasBaseline | TransformDelta::kRotationWhole, 0x02,
                            0xD0, 0xC0, 0xB0, 0xA0};
    EXPECT_EQ(writer.Bytes(), expected);
    PayloadWriter whole;
    Encode(whole, TransformBatch{header, {entry}});
    EXPECT_EQ(whole.Bytes(), expected);

    PayloadReader reader(std::span<const std::uint8_t>(expected).subspan(1));
    TransformBatch decoded;
    ASSERT_TRUE(Decode(reader, decoded));
    EXPECT_EQ(decoded.header.sendTimeMs, 0x01020304u);
    EXPECT_EQ(decoded.header.sequence, 0x0506u);
    EXPECT_EQ(decoded.header.ack, 0x0708u);
    EXPECT_EQ(decoded.header.ackBits, 0x090Au);
    ASSERT_EQ(decoded.entries.size(), 1u);
    EXPECT_EQ(decoded.entries[0].rotation, 0xA0B0C0D0u);
    EXPECT_EQ(decoded.entries[0].baselineOffset, 2u);
    // An entry cut short fails the whole batch.
    PayloadReader shortReader(std::span<const std::uint8_t>(expected).subspan(1, expected.size() - 2));
    EXPECT_FALSE(Decode(shortReader, decoded));
}

TEST(ProtocolTest, AFlyingEntryCarriesItsVelocityLast) {
    using namespace net_protocol;
    TransformEntry state;
    state.networkObjectId = 300;
    state.flags = TransformEntry::kHasAge | TransformEntry::kHasVelocity;
    ASSERT_TRUE(QuantizePosition(glm::vec3(1.5f, -2.0f, 40.0f), state.position));
    state.rotation = 7;
    state.ageMs = -3;
    ASSERT_TRUE(QuantizePosition(glm::vec3(12.0f, 0.0f, -0.5f), state.velocity));
    PayloadWriter writer;
    Encode(writer, TransformBatch{{5, 1}, {MakeDelta(state, nullptr, 0)}});
    const Bytes bytes = writer.Bytes();
    const Bytes velocity = {0x00, 0x06, 0x00, 0x00, 0xC0, 0xFF};
    ASSERT_GE(bytes.size(), velocity.size());
    EXPECT_EQ(Bytes(bytes.end() - 6, bytes.end()), velocity);
    PayloadReader reader(std::span<const std::uint8_t>(bytes).subspan(1));
    TransformBatch decoded;
    ASSERT_TRUE(Decode(reader, decoded));
    ASSERT_EQ(decoded.entries.size(), 1u);
    TransformEntry resolved;
    ASSERT_TRUE(ApplyDelta(decoded.entries[0], nullptr, resolved));
    EXPECT_EQ(resolved.ageMs, -3);
    EXPECT_EQ(DequantizePosition(resolved.velocity), glm::vec3(12.0f, 0.0f, -0.5f));
    EXPECT_EQ(EntryPosition(resolved), glm::vec3(1.5f, -2.0f, 40.0f));
    EXPECT_TRUE(SameState(resolved, state));
    PayloadReader shortReader(std::span<const std::uint8_t>(bytes).subspan(1, bytes.size() - 2));
    EXPECT_FALSE(Decode(shortReader, decoded));
}

TEST(ProtocolTest, TransformChangesAreAsSmallAsTheyFitAndRebuildTheState) {
    using namespace net_protocol;
    TransformEntry baseline;
    baseline.networkObjectId = 9;
    ASSERT_TRUE(QuantizePosition(glm::vec3(10.0f, 0.5f, -3.0f), baseline.position));
    baseline.rotation = QuantizeRotation(glm::angleAxis(0.3f, glm::vec3(0.0f, 1.0f, 0.0f)));
    const struct {
        const char* what;
        std::function<void(TransformEntry&)> change;
        std::size_t bytes;  // the entry's, with a one-byte id and baseline offset
    } cases[] = {
        {"nothing", [](TransformEntry&) {}, 3},
        {"a small step", [](TransformEntry& s) { s.position[0] += 100; s.position[2] -= 128; }, 3 + 3},
        {"a long step", [](TransformEntry& s) { s.position[1] += 128; }, 3 + 6},
        {"off the grid", [](TransformEntry& s) { s.flags |= TransformEntry::kFullPosition; s.fullPosition = glm::vec3(5e3f); }, 3 + 12},
        {"a turn about one axis", [](TransformEntry& s) { s.rotation = QuantizeRotation(glm::angleAxis(0.9f, glm::vec3(0.0f, 1.0f, 0.0f))); }, 3 + 2},
        {"a small turn about two axes", [](TransformEntry& s) { s.rotation ^= 5 | (3 << 10); }, 3 + 3},
        {"a turn past the largest component",
         [](TransformEntry& s) { s.rotation = QuantizeRotation(glm::angleAxis(2.5f, glm::vec3(0.0f, 1.0f, 0.0f))); }, 3 + 4},
        {"a flight", [](TransformEntry& s) { s.velocity[2] = 640; }, 3 + 6},
        {"a jump", [](TransformEntry& s) { s.jump = 1; }, 4 + 1},
        {"a scale", [](TransformEntry& s) { s.scale = glm::vec3(2.0f); }, 4 + 12},
        {"local space", [](TransformEntry& s) { s.flags |= TransformEntry::kLocalSpace; }, 4},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        TransformEntry state = baseline;
        item.change(state);
        PayloadWriter writer;
        EncodeEntry(writer, MakeDelta(state, &baseline, 4), kNoNetworkObject);
        EXPECT_EQ(writer.Size(), item.bytes);
        PayloadReader reader(writer.Bytes());
        TransformDelta decoded;
        ASSERT_TRUE(DecodeEntry(reader, decoded, kNoNetworkObject));
        EXPECT_EQ(decoded.baselineOffset, 4u);
        TransformEntry resolved;
        ASSERT_TRUE(ApplyDelta(decoded, &baseline, resolved));
        EXPECT_TRUE(SameState(resolved, state));
        EXPECT_EQ((resolved.flags & TransformEntry::kTeleport) != 0, state.jump != baseline.jump);
        // Without its baseline a change means nothing, and a keyframe stands on its own.
        EXPECT_FALSE(ApplyDelta(decoded, nullptr, resolved));
        EXPECT_FALSE(ApplyDelta(MakeDelta(state, nullptr, 0), &baseline, resolved));
        ASSERT_TRUE(ApplyDelta(MakeDelta(state, nullptr, 0), nullptr, resolved));
        EXPECT_TRUE(SameState(resolved, state));
    }
    // A step from a position off the grid, and a step off its edge, fit no baseline.
    TransformDelta step = MakeDelta(baseline, &baseline, 1);
    step.flags |= TransformDelta::kPositionStep;
    TransformEntry resolved;
    TransformEntry far = baseline;
    far.flags |= TransformEntry::kFullPosition;
    EXPECT_FALSE(ApplyDelta(step, &far, resolved));
    TransformEntry edge = baseline;
    edge.position[0] = 32767;
    step.step[0] = 1;
    EXPECT_FALSE(ApplyDelta(step, &edge, resolved));
    // A turn of no component, or off the end of one, fits none either.
    TransformDelta turn = MakeDelta(baseline, &baseline, 1);
    turn.flags |= TransformDelta::kRotationTurn;
    turn.rotationTurn = 3 << 14;
    EXPECT_FALSE(ApplyDelta(turn, &baseline, resolved));
    turn.rotationTurn = 0x1FFF;
    EXPECT_FALSE(ApplyDelta(turn, &baseline, resolved));
}

TEST(ProtocolTest, MalformedTransformEntriesFailTheirBatch) {
    using namespace net_protocol;
    const struct {
        const char* what;
        Bytes entry;  // after a header of sequence 1
    } cases[] = {
        {"a keyframe without a position", {0x01, TransformDelta::kRotationWhole, 0, 0, 0, 0}},
        {"a keyframe with a step", {0x01, TransformDelta::kPositionStep | TransformDelta::kRotationWhole, 1, 1, 1, 0, 0, 0, 0}},
        {"a keyframe without a whole rotation", {0x01, TransformDelta::kPositionGrid | TransformDelta::kRotationStep, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a keyframe turning", {0x01, TransformDelta::kPositionGrid | TransformDelta::kRotationTurn, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"an id that does not ascend", {0x01, TransformDelta::kHasBaseline, 0x01, 0x00, TransformDelta::kHasBaseline, 0x01}},
        {"a baseline offset of 0", {0x01, TransformDelta::kHasBaseline, 0x00}},
        {"a baseline offset beyond the range", {0x01, TransformDelta::kHasBaseline, 0x80, 0x80, 0x02}},
        {"unknown more flags", {0x01, TransformDelta::kHasBaseline | TransformDelta::kMore, 0x04, 0x01}},
        {"an empty more byte", {0x01, TransformDelta::kHasBaseline | TransformDelta::kMore, 0x00, 0x01}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        PayloadWriter writer;
        Encode(writer, TransformBatchHeader{0, 1});
        Bytes bytes = writer.Bytes();
        bytes.insert(bytes.end(), item.entry.begin(), item.entry.end());
        PayloadReader reader(std::span<const std::uint8_t>(bytes).subspan(1));
        TransformBatch decoded;
        EXPECT_FALSE(Decode(reader, decoded));
    }
    // Entries in a batch without a sequence number could never be acknowledged.
    TransformEntry state;
    PayloadWriter writer;
    Encode(writer, TransformBatch{{0, 0}, {MakeDelta(state, nullptr, 0)}});
    PayloadReader reader(std::span<const std::uint8_t>(writer.Bytes()).subspan(1));
    TransformBatch decoded;
    EXPECT_FALSE(Decode(reader, decoded));
}

TEST(ProtocolTest, DisconnectDataCarriesTheReasonAboveTheVersion) {
    using namespace net_protocol;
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
    EXPECT_EQ(decoded.reason, DisconnectReason::None);
    EXPECT_EQ(decoded.protocolVersion, 2u);

    ConnectData connect;
    ASSERT_TRUE(Decode(Encode(ConnectData{kProtocolVersion}), connect));
    EXPECT_EQ(connect.protocolVersion, kProtocolVersion);
}

}  // namespace
}  // namespace arena
