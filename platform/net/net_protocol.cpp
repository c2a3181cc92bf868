/*
 * Turns messages into bytes and back, packs positions and rotations, and works out the differences
 * a transform batch sends. Encoding a message puts its kind byte first; the matching Decode runs
 * after the kind has been read, checks as it reads and returns false for bytes it refuses. For
 * transforms, MakeDelta compares a state with a baseline and EncodeEntry writes the result; on the
 * far side DecodeEntry, Resolve and ApplyDelta rebuild the state, in that order. Both sides run
 * Predict on the same baseline, so its arithmetic has to agree exactly.
 */
#include "platform/net/net_protocol.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace arena::net_protocol {

namespace {

// Positions travel in steps of 1/128 of a unit. A signed 16-bit count of at most 32767 steps
// reaches just under 256 units from the origin on each axis.
constexpr float kPositionScale = 128.0f;
constexpr float kRotationRange = 0.70710678f;  // the smallest three never exceed 1/sqrt(2)
constexpr std::uint32_t kRotationSteps = 1023;
// The fewest bytes one encoded spawn record takes, to check a record count before reserving:
// id, owner, flags, template code, position on the grid.
constexpr std::size_t kMinimumSpawnRecordSize = 1 + 1 + 1 + 1 + 6;

// A spawn record's flags travel as a variable-length number: those of the records sent in play
// (a bullet's) fit in one byte, the rare ones (a scene object's, a player's object, a parent, a
// scale) take a second.
enum SpawnFlags : std::uint16_t {
    kDestroyWithScene = 2,
    kActiveSelf = 4,
    kTemplateCode = 8,
    kStatelessComponents = 16,
    kSceneObject = 128,
    kLocalSpace = 512,
    kHasParent = 1024,
    kPlayerObject = 2048,
};

// A pose leaves out a rotation that is exactly the identity and a scale that is exactly one,
// which many spawned objects have, and sends a scale alike on all axes once; the bits share a
// spawn record's flags.
enum PoseFlags : std::uint16_t {
    kHasRotation = 32,
    kFullScale = 256,
    kUniformScale = 4096,
    kPoseFlags = kHasRotation | kUniformScale | kFullScale,
    // Spawn records alone: the position on the transform grid and the rotation packed, and
    // without a scale flag the template's scale.
    kQuantisedPose = 1,
    // With a quantised pose, in place of kHasRotation: the packed rotation is a turn about the
    // vertical axis alone (a projectile's, a character's), sent in two bytes.
    kVerticalTurn = 64,
};

// ReadRecordBody refuses a record with a bit outside this mask, so a new flag has to be added here
// as well as to its enum. The two enums share one number and must not overlap.
constexpr std::uint16_t kKnownSpawnFlags = kSceneObject | kDestroyWithScene | kActiveSelf | kLocalSpace | kHasParent |
                                           kPlayerObject | kPoseFlags | kQuantisedPose | kVerticalTurn |
                                           kTemplateCode | kStatelessComponents;

void WriteKind(PayloadWriter& writer, MessageKind kind) { writer.WriteByte(static_cast<std::uint8_t>(kind)); }

// Compared bit for bit, so a negative zero still travels and every pose reads back as it was.
bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// The negated identity, with w at -1, is the same rotation but fails this test, so it is sent like
// other rotations.
bool IsIdentity(const glm::quat& q) {
    return SameBits(q.w, 1.0f) && SameBits(q.x, 0.0f) && SameBits(q.y, 0.0f) && SameBits(q.z, 0.0f);
}

// Sets at most one of the two scale flags. A scale of (2, 2, 2) goes as one float, (1, 1, 2) as
// three, and exactly one as none.
std::uint16_t PoseFlagsOf(const Pose& pose) {
    const glm::vec3& s = pose.scale;
    std::uint16_t flags = IsIdentity(pose.rotation) ? 0 : kHasRotation;
    if (!SameBits(s.x, s.y) || !SameBits(s.x, s.z)) {
        flags |= kFullScale;
    } else if (!SameBits(s.x, 1.0f)) {
        flags |= kUniformScale;
    }
    return flags;
}

void WriteScale(PayloadWriter& writer, const glm::vec3& scale, std::uint16_t flags) {
    if ((flags & kUniformScale) != 0) writer.WriteFloat(scale.x);
    if ((flags & kFullScale) != 0) writer.WriteVector3(scale);
}

// Leaves the scale at one when the flags carry none.
bool ReadScale(PayloadReader& reader, glm::vec3& scale, std::uint16_t flags) {
    if ((flags & kUniformScale) != 0 && (flags & kFullScale) != 0) return reader.Fail();
    scale = glm::vec3(1.0f);
    if ((flags & kUniformScale) != 0) {
        if (!reader.ReadFloat(scale.x)) return false;
        scale = glm::vec3(scale.x);
    }
    return (flags & kFullScale) == 0 || reader.ReadVector3(scale);
}

void WritePose(PayloadWriter& writer, const Pose& pose, std::uint16_t flags) {
    writer.WriteVector3(pose.position);
    if ((flags & kHasRotation) != 0) writer.WriteQuaternion(pose.rotation);
    WriteScale(writer, pose.scale, flags);
}

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool ReadInt16Triple(PayloadReader& reader, std::int16_t (&values)[3]) {
    for (std::int16_t& axis : values) {
        std::uint16_t raw = 0;
        if (!reader.ReadUInt16(raw)) return false;
        axis = static_cast<std::int16_t>(raw);
    }
    return true;
}

// A packed rotation's three steps (QuantizeRotation): zero is the middle step.
constexpr std::uint32_t kZeroStep = 512;
constexpr std::uint32_t kStepMask = 1023;
// A packed rotation about the vertical axis alone keeps y or w as its largest component and has
// x and z at zero; it travels as the other of y and w, with a bit for which is the largest.
constexpr int kLargestY = 1;
constexpr int kLargestW = 3;
constexpr std::uint16_t kTurnLargestW = 0x8000;

// Tests the packed form, not the quaternion, so writer and reader come to the same answer. The
// largest component is left out and the rest keep their order: with w left out the fields are x,
// y, z, and with y left out x, z, w, so z is found at a different place.
bool IsVerticalTurn(std::uint32_t packed) {
    const auto largest = static_cast<int>(packed >> 30);
    if (largest != kLargestY && largest != kLargestW) return false;
    // The packed steps are the other three components in x, y, z, w order.
    const std::uint32_t x = (packed >> 20) & kStepMask;
    const std::uint32_t z = largest == kLargestW ? packed & kStepMask : (packed >> 10) & kStepMask;
    // A component of 0 packs as step 512: (0 + 1) / 2 * 1023 is 511.5, which rounds up. A tilt too
    // small to leave that step counts as none.
    return x == kZeroStep && z == kZeroStep;
}

// Asks for a packed rotation that passed IsVerticalTurn, since x and z are not looked at. A turn
// of 60 degrees has y at 0.5 and w at 0.866: w is the largest, y packs as step 873, and the result
// is 0x8000 | 0x369 = 0x8369.
std::uint16_t VerticalTurn(std::uint32_t packed) {
    const bool largestW = (packed >> 30) == kLargestW;
    const std::uint32_t other = largestW ? (packed >> 10) & kStepMask : packed & kStepMask;
    return static_cast<std::uint16_t>(other | (largestW ? kTurnLargestW : 0));
}

// Puts the middle step back for x and z, so the packed rotation that went into VerticalTurn comes
// out bit for bit. Bits other than the low ten and the top one are ignored here; the caller
// refuses them first.
std::uint32_t FromVerticalTurn(std::uint16_t turn) {
    const std::uint32_t other = turn & kStepMask;
    if ((turn & kTurnLargestW) != 0) return (std::uint32_t{kLargestW} << 30) | (kZeroStep << 20) | (other << 10) | kZeroStep;
    return (std::uint32_t{kLargestY} << 30) | (kZeroStep << 20) | (kZeroStep << 10) | other;
}

// The flags of a quantised pose: its scale goes unless it is the template's, even when it is one.
std::uint16_t QuantisedPoseFlags(const SpawnRecord& record) {
    const glm::vec3& s = record.pose.scale;
    std::uint16_t flags = kQuantisedPose;
    if (!IsIdentity(record.pose.rotation)) {
        // The choice has to agree with ReadQuantisedPose, which refuses a vertical turn sent as a
        // full packed rotation; both ask IsVerticalTurn.
        flags |= IsVerticalTurn(QuantizeRotation(record.pose.rotation)) ? kVerticalTurn : kHasRotation;
    }
    if (record.scaleFromTemplate) return flags;
    return flags | (SameBits(s.x, s.y) && SameBits(s.x, s.z) ? kUniformScale : kFullScale);
}

void WriteQuantisedPose(PayloadWriter& writer, const Pose& pose, const std::int16_t grid[3], std::uint16_t flags) {
    for (int i = 0; i < 3; ++i) writer.WriteUInt16(static_cast<std::uint16_t>(grid[i]));
    if ((flags & kHasRotation) != 0) writer.WriteUInt32(QuantizeRotation(pose.rotation));
    if ((flags & kVerticalTurn) != 0) writer.WriteUInt16(VerticalTurn(QuantizeRotation(pose.rotation)));
    WriteScale(writer, pose.scale, flags);
}

bool ReadQuantisedPose(PayloadReader& reader, SpawnRecord& record, std::uint16_t flags) {
    Pose& pose = record.pose;
    // Starts from a default pose, so what the flags leave out does not keep a value from an
    // earlier use of the record.
    pose = Pose{};
    std::int16_t grid[3] = {0, 0, 0};
    if (!ReadInt16Triple(reader, grid)) return false;
    // The grid's own end, which QuantizePosition never writes, would be a second spelling of a
    // position off the grid.
    if (std::find(grid, grid + 3, std::numeric_limits<std::int16_t>::min()) != grid + 3) return reader.Fail();
    pose.position = DequantizePosition(grid);
    if ((flags & kHasRotation) != 0 && (flags & kVerticalTurn) != 0) return reader.Fail();
    if ((flags & kHasRotation) != 0) {
        std::uint32_t packed = 0;
        if (!reader.ReadUInt32(packed)) return false;
        // A turn about the vertical axis has its own shorter spelling.
        if (IsVerticalTurn(packed)) return reader.Fail();
        pose.rotation = DequantizeRotation(packed);
    }
    if ((flags & kVerticalTurn) != 0) {
        std::uint16_t turn = 0;
        if (!reader.ReadUInt16(turn)) return false;
        // A turn has ten bits for the step and the top one for the largest component; the five
        // between must be zero.
        if ((turn & ~(kTurnLargestW | kStepMask)) != 0) return reader.Fail();
        pose.rotation = DequantizeRotation(FromVerticalTurn(turn));
    }
    if (!ReadScale(reader, pose.scale, flags)) return false;
    // The scale is the one part sent as raw floats here, so it alone can hold a value that is not
    // finite.
    if (!Finite(pose.scale)) return reader.Fail();
    record.quantisedPose = true;
    record.scaleFromTemplate = (flags & (kUniformScale | kFullScale)) == 0;
    return true;
}

// Reads the exact form of a pose: floats for the position, and for rotation and scale when their
// flags are set, else identity and one. On false the pose may be partly filled.
bool ReadPose(PayloadReader& reader, Pose& pose, std::uint16_t flags) {
    pose.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (!reader.ReadVector3(pose.position)) return false;
    if ((flags & kHasRotation) != 0 && !reader.ReadQuaternion(pose.rotation)) return false;
    if (!ReadScale(reader, pose.scale, flags)) return false;
    const glm::quat& q = pose.rotation;
    if (!Finite(pose.position) || !Finite(pose.scale) || !std::isfinite(q.w) || !Finite(glm::vec3(q.x, q.y, q.z))) {
        return reader.Fail();
    }
    // Far from unit length is no rotation (and a zero one would turn every matrix built from it
    // into NaN); computed in double so huge components cannot overflow.
    const double length = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    if (!(length > 1e-3 && length < 1e3)) return reader.Fail();
    // Dividing by the length brings a quaternion that is merely off, such as one of length 2, back
    // to unit length.
    pose.rotation = glm::quat(static_cast<float>(q.w / length), static_cast<float>(q.x / length),
                              static_cast<float>(q.y / length), static_cast<float>(q.z / length));
    return true;
}

// Object ids, client ids, counts and lengths are small numbers: variable-length, 7 bits a byte.
template <typename Number>
bool ReadSmall(PayloadReader& reader, Number& out) {
    std::uint64_t value = 0;
    if (!reader.ReadVarUInt(value)) return false;
    // Refused instead of cut down: 70000 read into a 16-bit index would otherwise become 4464.
    if (value > std::numeric_limits<Number>::max()) return reader.Fail();
    out = static_cast<Number>(value);
    return true;
}

bool ReadMode(PayloadReader& reader, LoadSceneMode& mode) {
    std::uint8_t value = 0;
    if (!reader.ReadByte(value)) return false;
    if (value > static_cast<std::uint8_t>(LoadSceneMode::Additive)) return reader.Fail();
    mode = static_cast<LoadSceneMode>(value);
    return true;
}

// The body of a spawn record, used in a spawn message and in a scene load. The flags go ahead of
// the fields they govern, because the reader learns from them which fields follow; a change of
// order here needs the same change in ReadRecordBody.
void WriteRecordBody(PayloadWriter& writer, const SpawnRecord& record) {
    writer.WriteVarUInt(record.networkObjectId);
    writer.WriteVarUInt(record.ownerClientId);
    std::uint16_t flags = 0;
    if (record.isSceneObject) flags |= kSceneObject;
    if (record.destroyWithScene) flags |= kDestroyWithScene;
    if (record.activeSelf) flags |= kActiveSelf;
    if (record.isPlayerObject) flags |= kPlayerObject;
    if (record.transformInLocalSpace) flags |= kLocalSpace;
    if (record.parentId != kNoNetworkObject) flags |= kHasParent;
    // A template is named by its short code when it has one and by the four-byte id otherwise; a
    // scene object is named by its key and takes neither.
    const bool coded = !record.isSceneObject && record.templateCode != 0;
    if (coded) flags |= kTemplateCode;
    if (record.statelessComponents) flags |= kStatelessComponents;
    std::int16_t grid[3] = {0, 0, 0};
    // Asking for the grid is not enough: when the position does not fit on it, the exact pose goes
    // out instead and the receiver sees quantisedPose as false. PoseFlagsOf then sends the
    // record's own scale unless it is one, with no word of the template's.
    const bool quantised = record.quantisedPose && QuantizePosition(record.pose.position, grid);
    flags |= quantised ? QuantisedPoseFlags(record) : PoseFlagsOf(record.pose);
    writer.WriteVarUInt(flags);
    if (record.isSceneObject) {
        writer.WriteUInt64(record.sceneKey);
    } else if (coded) {
        writer.WriteVarUInt(record.templateCode);
    } else {
        writer.WriteUInt32(record.templateId);
    }
    if (record.parentId != kNoNetworkObject) writer.WriteVarUInt(record.parentId);
    if (quantised) {
        WriteQuantisedPose(writer, record.pose, grid, flags);
    } else {
        WritePose(writer, record.pose, flags);
    }
    if (record.statelessComponents) return;
    writer.WriteVarUInt(record.componentStates.size());
    for (const auto& state : record.componentStates) {
        writer.WriteVarUInt(state.size());
        writer.WriteBytes(state);
    }
}

bool ReadRecordBody(PayloadReader& reader, SpawnRecord& record) {
    std::uint16_t flags = 0;
    if (!ReadSmall(reader, record.networkObjectId) || !ReadSmall(reader, record.ownerClientId) ||
        !ReadSmall(reader, flags)) {
        return false;
    }
    // Id 0 stands for no object, so a spawn record cannot carry it. Unknown flags are refused
    // because what they would add to the record cannot be skipped.
    if (record.networkObjectId == kNoNetworkObject || (flags & ~kKnownSpawnFlags) != 0) return reader.Fail();
    record.isSceneObject = (flags & kSceneObject) != 0;
    record.destroyWithScene = (flags & kDestroyWithScene) != 0;
    record.activeSelf = (flags & kActiveSelf) != 0;
    record.isPlayerObject = (flags & kPlayerObject) != 0;
    record.transformInLocalSpace = (flags & kLocalSpace) != 0;
    record.statelessComponents = (flags & kStatelessComponents) != 0;
    record.templateId = 0;
    record.templateCode = 0;
    // A scene object names no template, and a turn about the vertical axis comes only with a
    // quantised pose.
    if ((record.isSceneObject && (flags & kTemplateCode) != 0) ||
        ((flags & kVerticalTurn) != 0 && (flags & kQuantisedPose) == 0)) {
        return reader.Fail();
    }
    if (record.isSceneObject) {
        if (!reader.ReadUInt64(record.sceneKey)) return false;
    } else if ((flags & kTemplateCode) != 0) {
        if (!ReadSmall(reader, record.templateCode)) return false;
        if (record.templateCode == 0) return reader.Fail();
    } else {
        if (!reader.ReadUInt32(record.templateId)) return false;
    }
    record.parentId = kNoNetworkObject;
    if ((flags & kHasParent) != 0) {
        if (!ReadSmall(reader, record.parentId)) return false;
        // A parent that is none would be a second spelling of the record without one.
        if (record.parentId == kNoNetworkObject || record.parentId == record.networkObjectId) return reader.Fail();
    }
    // Both marks start false for the exact form; ReadQuantisedPose sets them anew once it has read
    // a whole pose.
    record.quantisedPose = false;
    record.scaleFromTemplate = false;
    if ((flags & kQuantisedPose) != 0 ? !ReadQuantisedPose(reader, record, flags) : !ReadPose(reader, record.pose, flags)) {
        return false;
    }
    record.componentStates.clear();
    if (record.statelessComponents) return true;
    std::uint16_t componentCount = 0;
    if (!ReadSmall(reader, componentCount)) return false;
    // Each state takes at least the byte of its length, so a count above the bytes left cannot be
    // met. The check comes before the reserve, which would otherwise take memory on the word of
    // the count.
    if (static_cast<std::size_t>(componentCount) > reader.Remaining()) return reader.Fail();
    record.componentStates.reserve(componentCount);
    for (std::uint16_t i = 0; i < componentCount; ++i) {
        std::uint32_t length = 0;
        std::span<const std::uint8_t> bytes;
        if (!ReadSmall(reader, length) || !reader.ReadBytes(length, bytes)) return false;
        record.componentStates.emplace_back(bytes.begin(), bytes.end());
    }
    return true;
}

// A body has to be used up exactly: bytes left over turn a decode that worked so far into a
// failure.
bool End(PayloadReader& reader) { return reader.AtEnd() || reader.Fail(); }

// A transform batch header's first byte: the shared baseline offset when it is below
// kHeaderOffsetFollows (which says it follows), and which of the fields follow and how.
constexpr std::uint8_t kHeaderOffsetFollows = 3;
constexpr std::uint8_t kHeaderWholeSequence = 4;
constexpr std::uint8_t kHeaderNoSequence = 8;
constexpr std::uint8_t kHeaderWholeAck = 16;
constexpr std::uint8_t kHeaderNoAck = 32;
constexpr std::uint8_t kHeaderMissed = 64;
constexpr std::uint8_t kHeaderKnown = 127;

// Three steps of at most TransformDelta::kNudgeReach each, as one byte in base 5.
constexpr int kNudgeBase = 2 * TransformDelta::kNudgeReach + 1;

// Each step is moved up by the reach to lie in 0..4 and becomes one base-5 digit, the first axis
// highest. Steps (-2, 0, 1) give digits 0, 2, 3, so the byte is 0 * 25 + 2 * 5 + 3 = 13. A step
// beyond the reach would spill into its neighbour.
void WriteNudge(PayloadWriter& writer, const std::int8_t (&steps)[3]) {
    int packed = 0;
    for (const std::int8_t step : steps) packed = packed * kNudgeBase + step + TransformDelta::kNudgeReach;
    writer.WriteByte(static_cast<std::uint8_t>(packed));
}

bool ReadNudge(PayloadReader& reader, std::int8_t (&steps)[3]) {
    std::uint8_t packed = 0;
    if (!reader.ReadByte(packed)) return false;
    // Three base-5 digits end at 124; the bytes above it stand for nothing.
    if (packed >= kNudgeBase * kNudgeBase * kNudgeBase) return reader.Fail();
    int rest = packed;
    for (int i = 2; i >= 0; --i) {
        steps[i] = static_cast<std::int8_t>(rest % kNudgeBase - TransformDelta::kNudgeReach);
        rest /= kNudgeBase;
    }
    return true;
}

}  // namespace

void Encode(PayloadWriter& writer, const ConnectionRequest& message) {
    WriteKind(writer, MessageKind::ConnectionRequest);
    writer.WriteUInt32(static_cast<std::uint32_t>(message.payload.size()));
    writer.WriteBytes(message.payload);
    writer.WriteName(message.playerName.substr(0, kMaxRequestedNameBytes));
}

void Encode(PayloadWriter& writer, const ConnectionApproved& message) {
    WriteKind(writer, MessageKind::ConnectionApproved);
    writer.WriteUInt64(message.clientId);
}

void Encode(PayloadWriter& writer, const SceneLoad& message) {
    WriteKind(writer, MessageKind::SceneLoad);
    writer.WriteName(message.sceneName);
    writer.WriteByte(static_cast<std::uint8_t>(message.mode));
    writer.WriteUInt32(static_cast<std::uint32_t>(message.spawns.size()));
    for (const SpawnRecord& record : message.spawns) WriteRecordBody(writer, record);
}

void Encode(PayloadWriter& writer, const LoadComplete& message) {
    WriteKind(writer, MessageKind::LoadComplete);
    writer.WriteName(message.sceneName);
    writer.WriteByte(static_cast<std::uint8_t>(message.mode));
}

void Encode(PayloadWriter& writer, const SpawnRecord& message) {
    WriteKind(writer, MessageKind::Spawn);
    WriteRecordBody(writer, message);
}

void Encode(PayloadWriter& writer, const Despawn& message) {
    // destroy has no byte of its own: the kind says it, and the router sets it back from the kind.
    WriteKind(writer, message.destroy ? MessageKind::Despawn : MessageKind::DespawnKeeping);
    writer.WriteVarUInt(message.networkObjectId);
}

void Encode(PayloadWriter& writer, const ValueUpdate& message) {
    WriteKind(writer, MessageKind::Value);
    writer.WriteVarUInt(message.networkObjectId);
    writer.WriteVarUInt(message.componentIndex);
    writer.WriteVarUInt(message.valueIndex);
    // The value has no length in front, so it must be the last field: Decode hands over whatever
    // is left. The two kinds of remote call below do the same with their payload.
    writer.WriteBytes(message.value);
}

void Encode(PayloadWriter& writer, const RemoteCall& message) {
    WriteKind(writer, MessageKind::RemoteCall);
    writer.WriteUInt32(message.messageId);
    writer.WriteVarUInt(message.networkObjectId);
    writer.WriteBytes(message.payload);
}

void Encode(PayloadWriter& writer, const CodedCall& message) {
    // The code shares the kind byte and has to lie in 1..kMaxCode, since Decode refuses other
    // values.
    writer.WriteByte(static_cast<std::uint8_t>(MessageKind::CodedCall) | message.code);
    writer.WriteVarUInt(message.networkObjectId);
    writer.WriteBytes(message.payload);
}

void Encode(PayloadWriter& writer, const ParentChange& message) {
    WriteKind(writer, MessageKind::Parent);
    writer.WriteVarUInt(message.networkObjectId);
    writer.WriteVarUInt(message.parentId);
    const std::uint16_t flags = PoseFlagsOf(message.pose);
    writer.WriteVarUInt(flags);
    WritePose(writer, message.pose, flags);
}

void Encode(PayloadWriter& writer, const ActiveChange& message) {
    WriteKind(writer, MessageKind::Active);
    writer.WriteVarUInt(message.networkObjectId);
    writer.WriteBool(message.active);
}

// Writes one entry of a batch. An entry against the shared baseline with nothing unusual takes a
// short form, naming its object by how many shared ids it skips; other entries add a byte and name
// theirs by the step from the previous id. Entries have to come in ascending id order and
// sharedIds has to be sorted, as the searches here and in Resolve rely on it.
void EncodeEntry(PayloadWriter& writer, const TransformDelta& entry, NetworkObjectId previousId,
                 std::uint16_t sharedOffset, std::span<const NetworkObjectId> sharedIds) {
    const bool based = (entry.flags & TransformDelta::kHasBaseline) != 0;
    // An entry coded against a baseline other than the batch's carries that offset itself. The
    // mark is added to a local copy of more, so the entry is left as it was.
    const bool ownOffset = based && entry.baselineOffset != sharedOffset;
    const std::uint8_t more = entry.more | (ownOffset ? TransformDelta::kMoreOwnOffset : 0);
    const std::uint8_t low = entry.flags & (TransformDelta::kPositionMask | TransformDelta::kRotationMask | TransformDelta::kHasAge);
    std::uint8_t place = TransformDelta::kExtended;
    if (based && !ownOffset && more == 0 && (entry.flags & TransformDelta::kHasVelocity) == 0) {
        // The count starts after the previous entry's id. With shared ids 3, 5, 8 and 9 and a
        // previous id of 3, object 8 skips one id, so place is 1. An id that is not in the list,
        // or too far along it, keeps the extended form.
        const auto from = std::upper_bound(sharedIds.begin(), sharedIds.end(), previousId);
        const auto found = std::lower_bound(from, sharedIds.end(), entry.networkObjectId);
        if (found != sharedIds.end() && *found == entry.networkObjectId && found - from <= TransformDelta::kMaxSharedSkip) {
            place = static_cast<std::uint8_t>(found - from);
        }
    }
    writer.WriteByte(static_cast<std::uint8_t>(low | place << TransformDelta::kPlaceShift));
    if (place == TransformDelta::kExtended) {
        // Five bits of the byte below hold a small step, the low three say what else the entry
        // has. A step that does not fit leaves the five at 0 and follows as a variable-length
        // number; since ids ascend, a real step is not 0 and the two cannot be confused.
        const NetworkObjectId step = entry.networkObjectId - previousId;
        const std::uint8_t inlineStep = step < TransformDelta::kInlineIdSteps ? static_cast<std::uint8_t>(step) : 0;
        const std::uint8_t rest = (based ? 1 : 0) | ((entry.flags & TransformDelta::kHasVelocity) != 0 ? 2 : 0) | (more != 0 ? 4 : 0);
        writer.WriteByte(static_cast<std::uint8_t>(rest | inlineStep << 3));
        if (inlineStep == 0) writer.WriteVarUInt(step);
    }
    if (more != 0) writer.WriteByte(more);
    if (ownOffset) writer.WriteVarUInt(entry.baselineOffset);
    // From here on the fields follow in the order DecodeEntry reads them: position, rotation, age,
    // velocity, jump, scale. Nothing marks where one ends, so both must change together.
    switch (entry.flags & TransformDelta::kPositionMask) {
        case TransformDelta::kPositionNudge: WriteNudge(writer, entry.step); break;
        case TransformDelta::kPositionStep:
            for (const std::int8_t axis : entry.step) writer.WriteByte(static_cast<std::uint8_t>(axis));
            break;
        case TransformDelta::kPositionWhole:
            if ((entry.more & TransformDelta::kMoreFullPosition) != 0) {
                writer.WriteVector3(entry.fullPosition);
            } else {
                for (const std::int16_t axis : entry.position) writer.WriteUInt16(static_cast<std::uint16_t>(axis));
            }
            break;
        default: break;
    }
    if ((entry.flags & TransformDelta::kRotationMask) == TransformDelta::kRotationNudge) {
        WriteNudge(writer, entry.rotationStep);
    } else if ((entry.flags & TransformDelta::kRotationMask) == TransformDelta::kRotationWhole) {
        writer.WriteUInt32(entry.rotation);
    } else if ((entry.flags & TransformDelta::kRotationMask) == TransformDelta::kRotationTurn) {
        writer.WriteUInt16(entry.rotationTurn);
    }
    if ((entry.flags & TransformDelta::kHasAge) != 0) writer.WriteByte(static_cast<std::uint8_t>(entry.ageMs));
    if ((entry.flags & TransformDelta::kHasVelocity) != 0) {
        for (const std::int16_t axis : entry.velocity) writer.WriteUInt16(static_cast<std::uint16_t>(axis));
    }
    if ((entry.more & TransformDelta::kMoreTeleport) != 0) writer.WriteByte(entry.jump);
    if ((entry.more & TransformDelta::kMoreScale) != 0) writer.WriteVector3(entry.scale);
    if ((entry.more & TransformDelta::kMoreUniformScale) != 0) writer.WriteFloat(entry.scale.x);
}

void Encode(PayloadWriter& writer, const TransformBatchHeader& message) {
    WriteKind(writer, MessageKind::Transforms);
    const bool sequenced = Sequenced(message);
    // An ack of 0 means none, unless just its low byte travels: the low byte of a real number can
    // be 0.
    const bool acked = message.ack != 0 || message.ackLowByte;
    const std::uint16_t offset = sequenced ? message.baselineOffset : 0;
    // With all sixteen bits set nothing is sent for them. Otherwise the complement goes out, which
    // is short when just low bits are missing: 0xFFFB becomes 4, a single byte.
    const bool missed = acked && message.ackBits != 0xFFFF;
    // Offsets 0, 1 and 2 fit in the two low bits; from 3 up these bits hold 3 and the offset
    // itself follows.
    std::uint8_t control = static_cast<std::uint8_t>(std::min<std::uint16_t>(offset, kHeaderOffsetFollows));
    if (!sequenced) control |= kHeaderNoSequence;
    if (sequenced && !message.sequenceLowByte) control |= kHeaderWholeSequence;
    if (!acked) control |= kHeaderNoAck;
    if (acked && !message.ackLowByte) control |= kHeaderWholeAck;
    if (missed) control |= kHeaderMissed;
    writer.WriteByte(control);
    if (sequenced && message.sequenceLowByte) writer.WriteByte(static_cast<std::uint8_t>(message.sequence));
    if (sequenced && !message.sequenceLowByte) writer.WriteUInt16(message.sequence);
    if (acked && message.ackLowByte) writer.WriteByte(static_cast<std::uint8_t>(message.ack));
    if (acked && !message.ackLowByte) writer.WriteUInt16(message.ack);
    if (missed) writer.WriteVarUInt(static_cast<std::uint16_t>(~message.ackBits));
    if (offset >= kHeaderOffsetFollows) writer.WriteVarUInt(offset);
    if (offset != 0) {
        // Sent as the time since the shared baseline, which takes fewer bytes while it is small:
        // 50 ms needs one byte instead of four.
        writer.WriteVarUInt(message.sendTimeMs - message.sharedTimeMs);
    } else {
        writer.WriteUInt32(message.sendTimeMs);
    }
}

void Encode(PayloadWriter& writer, const TransformBatch& message) {
    Encode(writer, message.header);
    // The first entry steps from id 0, so its step is its whole id. Resolve has to move its own
    // previous id along in the same way.
    NetworkObjectId previous = kNoNetworkObject;
    for (const TransformDelta& entry : message.entries) {
        EncodeEntry(writer, entry, previous, message.header.baselineOffset, message.sharedIds);
        previous = entry.networkObjectId;
    }
}

std::uint32_t Encode(const ConnectData& data) { return data.protocolVersion; }

std::uint32_t Encode(const DisconnectData& data) {
    // The reason takes the top byte and the version the other three: reason 2 with version 5 gives
    // 0x02000005.
    return (static_cast<std::uint32_t>(data.reason) << 24) | (data.protocolVersion & 0xFFFFFF);
}

bool Decode(PayloadReader& reader, ConnectionRequest& message) {
    std::uint32_t length = 0;
    std::span<const std::uint8_t> bytes;
    if (!reader.ReadUInt32(length) || !reader.ReadBytes(length, bytes)) return false;
    message.payload.assign(bytes.begin(), bytes.end());
    if (!reader.ReadName(message.playerName)) return false;
    if (message.playerName.size() > kMaxRequestedNameBytes) return reader.Fail();
    return End(reader);
}

bool Decode(PayloadReader& reader, ConnectionApproved& message) {
    if (!reader.ReadUInt64(message.clientId)) return false;
    return End(reader);
}

bool Decode(PayloadReader& reader, SceneLoad& message) {
    std::uint32_t count = 0;
    if (!reader.ReadName(message.sceneName) || !ReadMode(reader, message.mode) || !reader.ReadUInt32(count)) {
        return false;
    }
    // Multiplied in 64 bits, as a large 32-bit count times the 10 bytes of the smallest record
    // could wrap round and pass. A count of 100 needs at least 1000 bytes left before memory is
    // reserved for it.
    if (static_cast<std::uint64_t>(count) * kMinimumSpawnRecordSize > reader.Remaining()) return reader.Fail();
    message.spawns.clear();
    message.spawns.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        SpawnRecord record;
        if (!ReadRecordBody(reader, record)) return false;
        message.spawns.push_back(std::move(record));
    }
    return End(reader);
}

bool Decode(PayloadReader& reader, LoadComplete& message) {
    if (!reader.ReadName(message.sceneName) || !ReadMode(reader, message.mode)) return false;
    return End(reader);
}

bool Decode(PayloadReader& reader, SpawnRecord& message) {
    if (!ReadRecordBody(reader, message)) return false;
    return End(reader);
}

bool Decode(PayloadReader& reader, Despawn& message) {
    if (!ReadSmall(reader, message.networkObjectId)) return false;
    return End(reader);
}

bool Decode(PayloadReader& reader, ValueUpdate& message) {
    if (!ReadSmall(reader, message.networkObjectId) || !ReadSmall(reader, message.componentIndex) ||
        !ReadSmall(reader, message.valueIndex)) {
        return false;
    }
    // The value's own type decides how many bytes it takes; the receiver checks it reads them all.
    return reader.ReadBytes(reader.Remaining(), message.value);
}

bool Decode(PayloadReader& reader, RemoteCall& message) {
    if (!reader.ReadUInt32(message.messageId) || !ReadSmall(reader, message.networkObjectId)) return false;
    return reader.ReadBytes(reader.Remaining(), message.payload);
}

bool Decode(PayloadReader& reader, CodedCall& message) {
    // The caller fills in code from the kind byte before this is called, since the reader no
    // longer has it.
    if (message.code == 0 || message.code > CodedCall::kMaxCode) return reader.Fail();
    if (!ReadSmall(reader, message.networkObjectId)) return false;
    return reader.ReadBytes(reader.Remaining(), message.payload);
}

bool KindOf(std::uint8_t kindByte, MessageKind& kind) {
    constexpr auto kCoded = static_cast<std::uint8_t>(MessageKind::CodedCall);
    // The codes lie above the base value, so a range of bytes maps to this one kind. The base
    // itself would be code 0 and is not taken as a coded call here.
    if (kindByte > kCoded) {
        kind = MessageKind::CodedCall;
        return true;
    }
    if (kindByte < static_cast<std::uint8_t>(MessageKind::ConnectionRequest) ||
        kindByte > static_cast<std::uint8_t>(MessageKind::DespawnKeeping)) {
        return false;
    }
    kind = static_cast<MessageKind>(kindByte);
    return true;
}

bool Decode(PayloadReader& reader, ParentChange& message) {
    std::uint16_t flags = 0;
    if (!ReadSmall(reader, message.networkObjectId) || !ReadSmall(reader, message.parentId) ||
        !ReadSmall(reader, flags)) {
        return false;
    }
    // Flags that belong to spawn records alone, such as the grid pose, have no meaning in a parent
    // change.
    if ((flags & ~kPoseFlags) != 0) return reader.Fail();
    if (!ReadPose(reader, message.pose, flags)) return false;
    if (message.parentId == message.networkObjectId) return reader.Fail();
    return End(reader);
}

bool Decode(PayloadReader& reader, ActiveChange& message) {
    if (!ReadSmall(reader, message.networkObjectId) || !reader.ReadBool(message.active)) return false;
    return End(reader);
}

bool Decode(PayloadReader& reader, TransformBatchHeader& message) {
    std::uint8_t control = 0;
    if (!reader.ReadByte(control)) return false;
    // The control byte is checked as a whole before anything it announces is read: bits that
    // describe a sequence number or an ack would be a second spelling when the header has none.
    const bool sequenced = (control & kHeaderNoSequence) == 0;
    const bool acked = (control & kHeaderNoAck) == 0;
    if ((control & ~kHeaderKnown) != 0 || (!sequenced && (control & (kHeaderWholeSequence | kHeaderOffsetFollows)) != 0) ||
        (!acked && (control & (kHeaderWholeAck | kHeaderMissed)) != 0)) {
        return reader.Fail();
    }
    message = {};
    message.sequenceLowByte = sequenced && (control & kHeaderWholeSequence) == 0;
    message.ackLowByte = acked && (control & kHeaderWholeAck) == 0;
    if (message.sequenceLowByte || !sequenced) {
        std::uint8_t low = 0;
        if (sequenced && !reader.ReadByte(low)) return false;
        message.sequence = low;
    } else if (!reader.ReadUInt16(message.sequence)) {
        return false;
    }
    // A sequence number of 0 is written as none.
    if (sequenced && !message.sequenceLowByte && message.sequence == 0) return reader.Fail();
    if (message.ackLowByte) {
        std::uint8_t low = 0;
        if (!reader.ReadByte(low)) return false;
        message.ack = low;
    } else if (acked) {
        if (!reader.ReadUInt16(message.ack)) return false;
        if (message.ack == 0) return reader.Fail();
    }
    // An ack without the missed flag means that the sixteen bits are all set; the flag brings
    // their complement, so 4 turns back into 0xFFFB.
    message.ackBits = acked ? 0xFFFF : 0;
    if ((control & kHeaderMissed) != 0) {
        std::uint64_t missed = 0;
        if (!reader.ReadVarUInt(missed)) return false;
        // A complement of 0 would say that nothing is missing, which leaving the flag out says
        // already.
        if (missed == 0 || missed > 0xFFFF) return reader.Fail();
        message.ackBits = static_cast<std::uint16_t>(~missed);
    }
    message.baselineOffset = control & kHeaderOffsetFollows;
    if (message.baselineOffset == kHeaderOffsetFollows) {
        std::uint64_t offset = 0;
        if (!reader.ReadVarUInt(offset)) return false;
        if (offset < kHeaderOffsetFollows || offset > TransformDelta::kMaxBaselineOffset) return reader.Fail();
        message.baselineOffset = static_cast<std::uint16_t>(offset);
    }
    if (message.baselineOffset == 0) return reader.ReadUInt32(message.sendTimeMs);
    std::uint64_t since = 0;
    if (!reader.ReadVarUInt(since)) return false;
    if (since > std::numeric_limits<std::uint32_t>::max()) return reader.Fail();
    // For now the time since the shared baseline; Resolve adds that baseline's time. Until then
    // neither the header nor its entries hold clock times.
    message.sendTimeMs = static_cast<std::uint32_t>(since);
    return true;
}

// Finishes a decoded batch with what the receiver kept of its shared baseline: the time and the
// object ids. Call it once, after Decode, as a second call would add the time again. A null shared
// counts as time 0 with no ids, so entries that name their object by place then fail. On false the
// batch is left partly changed.
bool Resolve(TransformBatch& batch, const SharedBatch* shared) {
    const std::uint32_t sharedTimeMs = shared != nullptr ? shared->timeMs : 0;
    const std::span<const NetworkObjectId> ids = shared != nullptr ? shared->ids : std::span<const NetworkObjectId>();
    if (batch.header.baselineOffset != 0) {
        batch.header.sendTimeMs += sharedTimeMs;
        batch.header.sharedTimeMs = sharedTimeMs;
    }
    NetworkObjectId previous = kNoNetworkObject;
    for (TransformDelta& entry : batch.entries) {
        if (entry.idStep != 0) {
            // None wraps round past the largest.
            if (entry.idStep > std::numeric_limits<NetworkObjectId>::max() - previous) return false;
            entry.networkObjectId = previous + entry.idStep;
        } else {
            // The reverse of the search in EncodeEntry: skip sharedSkip ids after the previous
            // one. With ids 3, 5, 8 and 9, a previous id of 3 and a skip of 1, the object is 8.
            const auto from = std::upper_bound(ids.begin(), ids.end(), previous);
            if (ids.end() - from <= entry.sharedSkip) return false;
            entry.networkObjectId = from[entry.sharedSkip];
        }
        // Entry times were taken from the unfinished send time, so they need the same shift.
        if (batch.header.baselineOffset != 0) entry.timeMs += sharedTimeMs;
        previous = entry.networkObjectId;
    }
    return true;
}

// Reads one entry as EncodeEntry wrote it and refuses combinations the writer does not use. The
// object's id is not known yet: the entry holds idStep or, when that is 0, sharedSkip, and Resolve
// turns either into the id.
bool DecodeEntry(PayloadReader& reader, TransformDelta& entry, std::uint16_t sharedOffset) {
    std::uint8_t first = 0;
    if (!reader.ReadByte(first)) return false;
    entry.flags = first & (TransformDelta::kPositionMask | TransformDelta::kRotationMask | TransformDelta::kHasAge);
    const std::uint8_t place = first >> TransformDelta::kPlaceShift;
    entry.idStep = 0;
    entry.sharedSkip = 0;
    entry.more = 0;
    if (place == TransformDelta::kExtended) {
        std::uint8_t rest = 0;
        if (!reader.ReadByte(rest)) return false;
        if ((rest & 1) != 0) entry.flags |= TransformDelta::kHasBaseline;
        if ((rest & 2) != 0) entry.flags |= TransformDelta::kHasVelocity;
        if ((rest & 4) != 0) entry.flags |= TransformDelta::kMore;
        entry.idStep = rest >> 3;
        if (entry.idStep == 0) {
            std::uint64_t step = 0;
            if (!reader.ReadVarUInt(step)) return false;
            // Smaller steps go in the byte before, and ids ascend.
            if (step < TransformDelta::kInlineIdSteps || step > std::numeric_limits<NetworkObjectId>::max()) return reader.Fail();
            entry.idStep = static_cast<NetworkObjectId>(step);
        }
    } else {
        // Its place among the shared baseline's objects: an entry against that baseline.
        if (sharedOffset == 0) return reader.Fail();
        // The short form has no bit for the baseline, because being short implies it.
        entry.flags |= TransformDelta::kHasBaseline;
        entry.sharedSkip = place;
    }
    if ((entry.flags & TransformDelta::kMore) != 0) {
        if (!reader.ReadByte(entry.more)) return false;
        // The byte is sent when it has something to say, so 0 is refused along with unknown bits.
        if (entry.more == 0 || (entry.more & ~TransformDelta::kKnownMore) != 0) return reader.Fail();
    }
    const std::uint8_t position = entry.flags & TransformDelta::kPositionMask;
    const bool ownOffset = (entry.more & TransformDelta::kMoreOwnOffset) != 0;
    // The mark has served its purpose once ownOffset is set. Taking it off, and kMore with it when
    // nothing else is left, gives the same flags that MakeDelta set on the sending side.
    entry.more &= static_cast<std::uint8_t>(~TransformDelta::kMoreOwnOffset);
    if (entry.more == 0) entry.flags &= static_cast<std::uint8_t>(~TransformDelta::kMore);
    if ((entry.flags & TransformDelta::kHasBaseline) != 0) {
        std::uint64_t offset = sharedOffset;
        if (ownOffset && !reader.ReadVarUInt(offset)) return false;
        // An offset of its own is one the batch does not share.
        if (offset == 0 || offset > TransformDelta::kMaxBaselineOffset || (ownOffset && offset == sharedOffset)) {
            return reader.Fail();
        }
        entry.baselineOffset = static_cast<std::uint16_t>(offset);
    } else if (ownOffset) {
        return reader.Fail();
    } else if (position != TransformDelta::kPositionWhole ||
               (entry.flags & TransformDelta::kRotationMask) != TransformDelta::kRotationWhole) {
        // A keyframe is a whole state.
        return reader.Fail();
    }
    // The full form is a way to send a whole position, so beside a nudge, a step or an unchanged
    // position it has nothing to describe.
    if ((entry.more & TransformDelta::kMoreFullPosition) != 0 && position != TransformDelta::kPositionWhole) {
        return reader.Fail();
    }
    switch (position) {
        case TransformDelta::kPositionNudge:
            if (!ReadNudge(reader, entry.step)) return false;
            break;
        case TransformDelta::kPositionStep:
            for (std::int8_t& axis : entry.step) {
                std::uint8_t raw = 0;
                if (!reader.ReadByte(raw)) return false;
                axis = static_cast<std::int8_t>(raw);
            }
            break;
        case TransformDelta::kPositionWhole:
            if ((entry.more & TransformDelta::kMoreFullPosition) == 0) {
                if (!ReadInt16Triple(reader, entry.position)) return false;
            } else if (!reader.ReadVector3(entry.fullPosition)) {
                // Whether it is a number, and in bounds, its receiver judges: the server answers
                // a client owner's bad state by sending the owner back.
                return false;
            }
            break;
        default: break;
    }
    switch (entry.flags & TransformDelta::kRotationMask) {
        case TransformDelta::kRotationNudge:
            if (!ReadNudge(reader, entry.rotationStep)) return false;
            break;
        case TransformDelta::kRotationWhole:
            if (!reader.ReadUInt32(entry.rotation)) return false;
            break;
        case TransformDelta::kRotationTurn:
            if (!reader.ReadUInt16(entry.rotationTurn)) return false;
            break;
        default: break;
    }
    if ((entry.flags & TransformDelta::kHasAge) != 0) {
        std::uint8_t age = 0;
        if (!reader.ReadByte(age)) return false;
        // Signed: a negative age is a state later than the batch's send time.
        entry.ageMs = static_cast<std::int8_t>(age);
    }
    if ((entry.flags & TransformDelta::kHasVelocity) != 0 && !ReadInt16Triple(reader, entry.velocity)) return false;
    if ((entry.more & TransformDelta::kMoreTeleport) != 0 && !reader.ReadByte(entry.jump)) return false;
    if ((entry.more & TransformDelta::kMoreScale) != 0 && (entry.more & TransformDelta::kMoreUniformScale) != 0) {
        return reader.Fail();
    }
    if ((entry.more & TransformDelta::kMoreScale) != 0 && !reader.ReadVector3(entry.scale)) return false;
    if ((entry.more & TransformDelta::kMoreUniformScale) != 0) {
        if (!reader.ReadFloat(entry.scale.x)) return false;
        entry.scale = glm::vec3(entry.scale.x);
    }
    return true;
}

bool Decode(PayloadReader& reader, TransformBatch& message) {
    // The kind byte came before.
    if (reader.Remaining() + 1 > TransformBatch::kMaxBytes) return reader.Fail();
    if (!Decode(reader, message.header)) return false;
    message.entries.clear();
    // Every entry takes at least a byte, so this bounds the vector by the batch.
    message.entries.reserve(reader.Remaining());
    // Entries of a batch without a sequence number could never be a baseline.
    if (!Sequenced(message.header) && reader.Remaining() > 0) return reader.Fail();
    while (reader.Remaining() > 0) {
        TransformDelta entry;
        if (!DecodeEntry(reader, entry, message.header.baselineOffset)) return false;
        // The age is widened with its sign and then subtracted modulo 2^32. With 5 ms since the
        // baseline and an age of 20 the result wraps to 15 below zero, and Resolve, adding a
        // baseline time of 1000, arrives at 985.
        entry.timeMs = message.header.sendTimeMs - static_cast<std::uint32_t>(std::int32_t{entry.ageMs});
        message.entries.push_back(entry);
    }
    return End(reader);
}

bool Decode(std::uint32_t data, ConnectData& out) {
    out.protocolVersion = data;
    return true;
}

bool Decode(std::uint32_t data, DisconnectData& out) {
    // Set before the reason is checked, so the caller has the version even when this returns
    // false.
    out.protocolVersion = data & 0xFFFFFF;
    const std::uint32_t reason = data >> 24;
    if (reason > static_cast<std::uint32_t>(DisconnectReason::JoinTimedOut)) {
        out.reason = DisconnectReason::None;
        return false;
    }
    out.reason = static_cast<DisconnectReason>(reason);
    return true;
}

namespace {

// These bodies show by their own content where they end, so a bundle writes them without a length.
// The others need one, among them those that take whatever bytes are left. Encode, Decode and
// EntrySize of a bundle have to agree on this, which is why they share the test.
bool EndsByItself(std::uint8_t kindByte) {
    return kindByte == static_cast<std::uint8_t>(MessageKind::Spawn) ||
           kindByte == static_cast<std::uint8_t>(MessageKind::Despawn) ||
           kindByte == static_cast<std::uint8_t>(MessageKind::DespawnKeeping);
}

// How many of bytes the body of a message that ends by itself takes; false when they hold none.
bool MeasureBody(std::uint8_t kindByte, std::span<const std::uint8_t> bytes, std::size_t& size) {
    PayloadReader reader(bytes);
    if (kindByte == static_cast<std::uint8_t>(MessageKind::Spawn)) {
        // The record is read in full and thrown away to find where it ends, so one that
        // ReadRecordBody refuses fails the whole bundle.
        SpawnRecord record;
        if (!ReadRecordBody(reader, record)) return false;
    } else {
        NetworkObjectId id = kNoNetworkObject;
        if (!ReadSmall(reader, id)) return false;
    }
    size = bytes.size() - reader.Remaining();
    return true;
}

std::size_t VarUIntSize(std::size_t value) {
    std::size_t bytes = 1;
    // One byte for each seven bits: 127 takes one, 128 takes two. 0 still takes one.
    for (value >>= 7; value != 0; value >>= 7) ++bytes;
    return bytes;
}

}  // namespace

std::size_t Bundle::EntrySize(std::span<const std::uint8_t> message) {
    if (message.empty()) return 0;
    const std::size_t body = message.size() - 1;
    // Has to match what Encode writes for the message. A value update of 10 bytes takes 11: the
    // kind, one byte of length for the 9 left, and those 9. A spawn of 10 bytes takes 10.
    return EndsByItself(message[0]) ? message.size() : 1 + VarUIntSize(body) + body;
}

void Encode(PayloadWriter& writer, const Bundle& message) {
    WriteKind(writer, MessageKind::Bundle);
    for (const std::span<const std::uint8_t> inner : message.messages) {
        if (inner.empty()) continue;
        writer.WriteByte(inner[0]);
        if (!EndsByItself(inner[0])) writer.WriteVarUInt(inner.size() - 1);
        writer.WriteBytes(inner.subspan(1));
    }
}

// Takes a bundle apart into messages that look as if each had come alone, kind byte first and the
// length removed. On false the messages read up to that point stay in message, and the router
// charges the sender for them.
bool Decode(PayloadReader& reader, Bundle& message) {
    message.messages.clear();
    message.storage.clear();
    // The kind byte came before the reader's bytes. Too long a bundle is still read up to its
    // limit of messages, so its sender pays for what it sent.
    const bool tooLong = reader.Remaining() + 1 > Bundle::kMaxBytes;
    std::span<const std::uint8_t> bytes;
    if (reader.Remaining() == 0 || !reader.ReadBytes(reader.Remaining(), bytes)) return reader.Fail();
    // A message put back together takes no more than its entry, so storage never moves.
    message.storage.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::uint8_t kind = bytes[at++];
        if (kind == static_cast<std::uint8_t>(MessageKind::Bundle)) return reader.Fail();
        if (message.messages.size() == Bundle::kMaxMessages) return reader.Fail();
        const std::span<const std::uint8_t> rest = bytes.subspan(at);
        std::size_t size = 0;
        if (EndsByItself(kind)) {
            if (!MeasureBody(kind, rest, size)) return reader.Fail();
        } else {
            PayloadReader lengthReader(rest);
            std::uint32_t length = 0;
            if (!ReadSmall(lengthReader, length) || length > lengthReader.Remaining()) return reader.Fail();
            // Steps over the length, however many bytes it took, to the first byte of the body.
            at += rest.size() - lengthReader.Remaining();
            size = length;
        }
        const std::size_t start = message.storage.size();
        message.storage.push_back(kind);
        message.storage.insert(message.storage.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        message.messages.emplace_back(message.storage.data() + start, size + 1);
        at += size;
    }
    if (tooLong) return reader.Fail();
    return true;
}

// Rounds to the nearest step: 1.3 becomes 166 and reads back as 1.296875. When an axis is out of
// reach this returns false with the axes before it already written, so out counts just on true.
bool QuantizePosition(const glm::vec3& position, std::int16_t out[3]) {
    for (int i = 0; i < 3; ++i) {
        const float scaled = std::round(position[i] * kPositionScale);
        // Written as a negated comparison so that a value that is not a number fails too. The
        // lower end is -32767, which leaves -32768 unused; ReadQuantisedPose refuses it.
        if (!(std::fabs(scaled) <= 32767.0f)) return false;
        out[i] = static_cast<std::int16_t>(scaled);
    }
    return true;
}

glm::vec3 DequantizePosition(const std::int16_t in[3]) {
    return glm::vec3(in[0], in[1], in[2]) / kPositionScale;
}

// Packs a unit quaternion into 32 bits by leaving out its largest component, which can be rebuilt
// from the other three. Two bits name that component and ten bits go to each other one, in x, y,
// z, w order from the top down.
std::uint32_t QuantizeRotation(const glm::quat& rotation) {
    const float components[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
    int largest = 0;
    for (int i = 1; i < 4; ++i) {
        if (std::fabs(components[i]) > std::fabs(components[largest])) largest = i;
    }
    // q and -q are one rotation: make the dropped component positive so it can be rebuilt.
    const float sign = components[largest] < 0.0f ? -1.0f : 1.0f;
    std::uint32_t packed = static_cast<std::uint32_t>(largest) << 30;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
        // Rounding can carry a component a little past the range, and the step has to stay in
        // 0..1023 or it would run into the next field.
        const float normalised = std::clamp(components[i] * sign / kRotationRange, -1.0f, 1.0f);
        // Maps -1..1 to 0..1023. A component of 0.5, divided by 0.7071, gives 1.7071 / 2 * 1023,
        // so step 873.
        const auto step = static_cast<std::uint32_t>(std::lround((normalised + 1.0f) * 0.5f * kRotationSteps));
        packed |= step << shift;
        shift -= 10;
    }
    return packed;
}

glm::quat DequantizeRotation(std::uint32_t packed) {
    const int largest = static_cast<int>(packed >> 30);
    float components[4];
    float sumSquares = 0.0f;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
        const auto step = static_cast<float>((packed >> shift) & kRotationSteps);
        components[i] = (step / kRotationSteps * 2.0f - 1.0f) * kRotationRange;
        sumSquares += components[i] * components[i];
        shift -= 10;
    }
    // The missing component follows from unit length. Three outer steps together can give squares
    // that add up to about 1.5, and the maximum keeps the root from being taken of a negative
    // number.
    components[largest] = std::sqrt(std::max(0.0f, 1.0f - sumSquares));
    return glm::normalize(glm::quat(components[3], components[0], components[1], components[2]));
}

// Wraps round after 2^32 ms, about 49 days, so these times are to be compared by their difference
// and not by size.
std::uint32_t BatchTimeMs(double seconds) { return static_cast<std::uint32_t>(std::llround(seconds * 1000.0)); }

std::int8_t EntryAgeMs(double batchTime, double stateTime) {
    // Both times are rounded by themselves, as BatchTimeMs does, so the batch's time less the age
    // is exactly the state's rounded time, as long as the age fits. 5.000 s and 4.980 s give 20;
    // an age past 127 is held there.
    const long long age = std::llround(batchTime * 1000.0) - std::llround(stateTime * 1000.0);
    return static_cast<std::int8_t>(std::clamp(age, -128LL, 127LL));
}

glm::vec3 EntryPosition(const TransformEntry& entry) {
    return (entry.flags & TransformEntry::kFullPosition) != 0 ? entry.fullPosition : DequantizePosition(entry.position);
}

namespace {
// Bit for bit, as the values travel: a value that is not a number is the same as itself.
bool SameBits(const glm::vec3& a, const glm::vec3& b) { return std::memcmp(&a, &b, sizeof(glm::vec3)) == 0; }

bool SamePosition(const TransformEntry& a, const TransformEntry& b) {
    // A grid position and an exact one count as different even for the same place.
    if ((a.flags & TransformEntry::kFullPosition) != (b.flags & TransformEntry::kFullPosition)) return false;
    if ((a.flags & TransformEntry::kFullPosition) != 0) return SameBits(a.fullPosition, b.fullPosition);
    return std::equal(a.position, a.position + 3, b.position);
}

bool OnGrid(const TransformEntry& entry) { return (entry.flags & TransformEntry::kFullPosition) == 0; }

// The packed rotation: the largest component's index in the top two bits, the other three in
// ten bits each below.
int RotationComponent(std::uint32_t packed, int i) { return static_cast<int>((packed >> (20 - 10 * i)) & kRotationSteps); }

bool RotationNudge(std::uint32_t rotation, std::uint32_t baseline, std::int8_t out[3]) {
    // With another largest component left out, the three fields stand for other axes and their
    // differences mean nothing.
    if ((rotation >> 30) != (baseline >> 30)) return false;
    for (int i = 0; i < 3; ++i) {
        const int step = RotationComponent(rotation, i) - RotationComponent(baseline, i);
        if (std::abs(step) > TransformDelta::kNudgeReach) return false;
        out[i] = static_cast<std::int8_t>(step);
    }
    return true;
}

// Covers a rotation that differs in a single component; MakeDelta tries it after the nudge. The
// component's index takes the top two bits and the signed step the other fourteen: component 1
// moved by -5 gives 0x4000 | 0x3FFB = 0x7FFB.
bool RotationTurn(std::uint32_t rotation, std::uint32_t baseline, std::uint16_t& out) {
    if ((rotation >> 30) != (baseline >> 30)) return false;
    int turned = -1;
    for (int i = 0; i < 3; ++i) {
        if (RotationComponent(rotation, i) == RotationComponent(baseline, i)) continue;
        if (turned >= 0) return false;
        turned = i;
    }
    if (turned < 0) return false;
    const int step = RotationComponent(rotation, turned) - RotationComponent(baseline, turned);
    out = static_cast<std::uint16_t>((turned << 14) | (step & 0x3FFF));
    return true;
}

bool TurnRotation(std::uint32_t baseline, std::uint16_t turn, std::uint32_t& out) {
    const int turned = turn >> 14;
    if (turned > 2) return false;
    // The step's sign from the top of its 14 bits.
    const int step = (turn & 0x1FFF) - (turn & 0x2000);
    const int component = RotationComponent(baseline, turned) + step;
    // A sum outside ten bits would change the neighbouring fields, so the delta is refused.
    if (component < 0 || component > static_cast<int>(kRotationSteps)) return false;
    const int shift = 20 - 10 * turned;
    out = (baseline & ~(kRotationSteps << shift)) | (static_cast<std::uint32_t>(component) << shift);
    return true;
}

// to, carried on by ahead / span of the way it came from from, rounded half away from zero.
std::int64_t Extrapolate(int from, int to, std::int64_t ahead, std::int64_t span) {
    // Whole-number arithmetic in 64 bits, so that sender and receiver get the same result to the
    // bit. From 110 to 100 in 100 ms, carried 25 ms on, is 2.5 steps down: -((50 + 250) / 100) =
    // -3, so 97. span must be above 0, as Predict makes sure.
    const std::int64_t moved = static_cast<std::int64_t>(to - from) * ahead;
    const std::int64_t half = span / 2;
    return to + (moved >= 0 ? (moved + half) / span : -((half - moved) / span));
}

bool StepRotation(std::uint32_t baseline, const std::int8_t step[3], std::uint32_t& out) {
    out = baseline & 0xC0000000u;
    for (int i = 0; i < 3; ++i) {
        const int component = RotationComponent(baseline, i) + step[i];
        if (component < 0 || component > static_cast<int>(kRotationSteps)) return false;
        out |= static_cast<std::uint32_t>(component) << (20 - 10 * i);
    }
    return true;
}
}  // namespace

// Leaves out id, times and age, so an object standing still compares equal from one moment to the
// next.
bool SameState(const TransformEntry& a, const TransformEntry& b) {
    return (a.flags & TransformEntry::kLocalSpace) == (b.flags & TransformEntry::kLocalSpace) && SamePosition(a, b) &&
           a.rotation == b.rotation && SameBits(a.scale, b.scale) && std::equal(a.velocity, a.velocity + 3, b.velocity) &&
           a.jump == b.jump;
}

// True when no field differs by more than one step, which rounding alone can cause. Rotations with
// different largest components return false, even when they are close to each other.
bool NeighbouringRotations(std::uint32_t a, std::uint32_t b) {
    if ((a >> 30) != (b >> 30)) return false;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(RotationComponent(a, i) - RotationComponent(b, i)) > 1) return false;
    }
    return true;
}

// Guesses the state at timeMs by carrying on the baseline's last movement. MakeDelta takes the
// guess away from the state and ApplyDelta adds it back, so it must come out the same on both
// peers; a change here is a change of the protocol. Where no guess can be made the baseline's own
// values stay in place.
void Predict(const TransformEntry& baseline, std::uint32_t timeMs, std::int16_t position[3], std::uint32_t& rotation) {
    std::copy(baseline.position, baseline.position + 3, position);
    rotation = baseline.rotation;
    if (!baseline.hasPrevious) return;
    // The cast to a signed number makes a difference across the wrap of the clock come out right,
    // and one that runs backwards negative, which the test below turns away.
    const auto span = static_cast<std::int32_t>(baseline.timeMs - baseline.previousTimeMs);
    const auto ahead = static_cast<std::int32_t>(timeMs - baseline.timeMs);
    if (span <= 0 || span > kMaxPredictionMs || ahead <= 0 || ahead > kMaxPredictionMs) return;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t axis = Extrapolate(baseline.previousPosition[i], baseline.position[i], ahead, span);
        // Held to the range QuantizePosition can give, so a fast object near the edge does not
        // wrap to the other side.
        position[i] = static_cast<std::int16_t>(std::clamp<std::int64_t>(axis, -32767, 32767));
    }
    // The position is predicted by now; the rotation stays the baseline's when its packed fields
    // stand for different components in the two states.
    if ((baseline.rotation >> 30) != (baseline.previousRotation >> 30)) return;
    rotation = baseline.rotation & 0xC0000000u;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t component = Extrapolate(RotationComponent(baseline.previousRotation, i),
                                                   RotationComponent(baseline.rotation, i), ahead, span);
        rotation |= static_cast<std::uint32_t>(std::clamp<std::int64_t>(component, 0, kRotationSteps)) << (20 - 10 * i);
    }
}

namespace {
// The milliseconds from the state state was coded against to it, when a pace may be taken over
// them; 0 otherwise.
std::int32_t PaceSpanMs(const TransformEntry& state) {
    if (!state.hasPrevious) return 0;
    const auto span = static_cast<std::int32_t>(state.timeMs - state.previousTimeMs);
    return span > 0 && span <= kMaxPaceSpanMs ? span : 0;
}
}  // namespace

glm::vec3 Pace(const TransformEntry& state) {
    const std::int32_t span = PaceSpanMs(state);
    if (span == 0) return glm::vec3(0.0f);
    // Units per second: 128 steps in 50 ms are 1 unit times 1000 / 50, so 20.
    return (DequantizePosition(state.position) - DequantizePosition(state.previousPosition)) * (1000.0f / static_cast<float>(span));
}

glm::vec3 Spin(const TransformEntry& state) {
    const std::int32_t span = PaceSpanMs(state);
    if (span == 0) return glm::vec3(0.0f);
    // The turn from the previous rotation to this one, multiplied on the left; Turned applies a
    // spin on the same side, so the two fit together.
    glm::quat turn = DequantizeRotation(state.rotation) * glm::inverse(DequantizeRotation(state.previousRotation));
    // The short way round.
    if (turn.w < 0.0f) turn = -turn;
    const glm::vec3 axis(turn.x, turn.y, turn.z);
    const float sine = glm::length(axis);
    // Too small a turn has no usable axis, and the division below would blow it up.
    if (sine < 1e-6f) return glm::vec3(0.0f);
    const float angle = 2.0f * std::atan2(sine, turn.w);
    // The axis still has the length sine, so dividing by it leaves a unit axis times the angle per
    // second: 0.1 radians in 50 ms give a vector of length 2.
    return axis * (angle * 1000.0f / (sine * static_cast<float>(span)));
}

glm::quat Turned(const glm::quat& rotation, const glm::vec3& spin, float seconds) {
    const float rate = glm::length(spin);
    if (rate == 0.0f || seconds == 0.0f) return rotation;
    return glm::normalize(glm::angleAxis(rate * seconds, spin / rate) * rotation);
}

// Codes state as its difference from baseline, in a shorter form where one restores it exactly; a
// null baseline gives a keyframe. ApplyDelta has to be given the same baseline and the same
// keyframeScale to get the state back.
TransformDelta MakeDelta(const TransformEntry& state, const TransformEntry* baseline, std::uint16_t baselineOffset,
                         const glm::vec3& keyframeScale) {
    TransformDelta delta;
    delta.networkObjectId = state.networkObjectId;
    delta.timeMs = state.timeMs;
    std::int16_t predicted[3] = {0, 0, 0};
    std::uint32_t predictedRotation = 0;
    if (baseline != nullptr) {
        delta.flags |= TransformDelta::kHasBaseline;
        delta.baselineOffset = baselineOffset;
        Predict(*baseline, state.timeMs, predicted, predictedRotation);
    }
    bool stepped = baseline != nullptr && OnGrid(state) && OnGrid(*baseline);
    int reach = 0;
    // Stops at the first axis that does not fit in a signed byte; the steps stored up to there are
    // cleared in the last branch below.
    for (int i = 0; stepped && i < 3; ++i) {
        const int step = state.position[i] - predicted[i];
        stepped = step >= -128 && step <= 127;
        reach = std::max(reach, std::abs(step));
        delta.step[i] = static_cast<std::int8_t>(step);
    }
    // A baseline off the grid has no steps to count from, but a position that has not changed a
    // bit can still be left out.
    if (baseline != nullptr && !OnGrid(*baseline) && SamePosition(state, *baseline)) {
        delta.flags |= TransformDelta::kPositionSame;
    } else if (stepped && reach == 0) {
        delta.flags |= TransformDelta::kPositionSame;
    } else if (stepped && reach <= TransformDelta::kNudgeReach) {
        delta.flags |= TransformDelta::kPositionNudge;
    } else if (stepped) {
        delta.flags |= TransformDelta::kPositionStep;
    } else {
        std::fill(delta.step, delta.step + 3, std::int8_t{0});
        delta.flags |= TransformDelta::kPositionWhole;
        std::copy(state.position, state.position + 3, delta.position);
        delta.fullPosition = state.fullPosition;
        if (!OnGrid(state)) delta.more |= TransformDelta::kMoreFullPosition;
    }
    // Kept whole even when a shorter form is chosen below; the flags decide what is written. The
    // forms are tried from shortest to longest.
    delta.rotation = state.rotation;
    if (baseline == nullptr) {
        delta.flags |= TransformDelta::kRotationWhole;
    } else if (state.rotation == predictedRotation) {
        delta.flags |= TransformDelta::kRotationSame;
    } else if (RotationNudge(state.rotation, predictedRotation, delta.rotationStep)) {
        delta.flags |= TransformDelta::kRotationNudge;
    } else if (RotationTurn(state.rotation, predictedRotation, delta.rotationTurn)) {
        delta.flags |= TransformDelta::kRotationTurn;
    } else {
        delta.flags |= TransformDelta::kRotationWhole;
    }
    delta.ageMs = state.ageMs;
    if ((state.flags & TransformEntry::kHasAge) != 0) delta.flags |= TransformDelta::kHasAge;
    std::copy(state.velocity, state.velocity + 3, delta.velocity);
    const std::int16_t standing[3] = {0, 0, 0};
    // A keyframe's receiver starts from zero velocity, so a standing object needs none there;
    // against a baseline it is sent when it changes, a stop included.
    const std::int16_t* previous = baseline != nullptr ? baseline->velocity : standing;
    if (!std::equal(state.velocity, state.velocity + 3, previous)) delta.flags |= TransformDelta::kHasVelocity;
    // Until a state after the jump is acknowledged, every entry is the jump, so losing one
    // does not turn it into a glide.
    delta.jump = state.jump;
    if (state.jump != (baseline != nullptr ? baseline->jump : 0)) delta.more |= TransformDelta::kMoreTeleport;
    delta.scale = state.scale;
    // Scale is left out when it equals what the receiver fills in: the baseline's, or
    // keyframeScale in a keyframe.
    if (!SameBits(state.scale, baseline != nullptr ? baseline->scale : keyframeScale)) {
        const glm::vec3 uniform(state.scale.x);
        delta.more |= SameBits(state.scale, uniform) ? TransformDelta::kMoreUniformScale : TransformDelta::kMoreScale;
    }
    if ((state.flags & TransformEntry::kLocalSpace) != 0) delta.more |= TransformDelta::kMoreLocalSpace;
    if (delta.more != 0) delta.flags |= TransformDelta::kMore;
    return delta;
}

// Rebuilds the state that MakeDelta was given, from the same baseline. False means that delta and
// baseline do not fit together or that a step leads out of range; state then holds nothing to rely
// on.
bool ApplyDelta(const TransformDelta& delta, const TransformEntry* baseline, TransformEntry& state,
                const glm::vec3& keyframeScale) {
    if (((delta.flags & TransformDelta::kHasBaseline) != 0) != (baseline != nullptr)) return false;
    state = TransformEntry();
    state.networkObjectId = delta.networkObjectId;
    state.timeMs = delta.timeMs;
    std::int16_t predicted[3] = {0, 0, 0};
    std::uint32_t predictedRotation = 0;
    if (baseline != nullptr) Predict(*baseline, delta.timeMs, predicted, predictedRotation);
    switch (delta.flags & TransformDelta::kPositionMask) {
        case TransformDelta::kPositionSame:
            if (baseline == nullptr) return false;
            // An exact position passes on unchanged from the baseline, while a grid position is
            // the predicted one.
            state.flags |= baseline->flags & TransformEntry::kFullPosition;
            state.fullPosition = baseline->fullPosition;
            std::copy(predicted, predicted + 3, state.position);
            break;
        case TransformDelta::kPositionNudge:
        case TransformDelta::kPositionStep:
            if (baseline == nullptr || !OnGrid(*baseline)) return false;
            for (int i = 0; i < 3; ++i) {
                const int axis = predicted[i] + delta.step[i];
                // The sum is checked as an int before it is narrowed, since a predicted 32767 and
                // a step of 1 would wrap to -32768.
                if (axis < -32767 || axis > 32767) return false;
                state.position[i] = static_cast<std::int16_t>(axis);
            }
            break;
        default:
            if ((delta.more & TransformDelta::kMoreFullPosition) != 0) {
                state.flags |= TransformEntry::kFullPosition;
                state.fullPosition = delta.fullPosition;
            } else {
                std::copy(delta.position, delta.position + 3, state.position);
            }
            break;
    }
    switch (delta.flags & TransformDelta::kRotationMask) {
        case TransformDelta::kRotationWhole: state.rotation = delta.rotation; break;
        case TransformDelta::kRotationNudge:
            if (baseline == nullptr || !StepRotation(predictedRotation, delta.rotationStep, state.rotation)) return false;
            break;
        case TransformDelta::kRotationTurn:
            if (baseline == nullptr || !TurnRotation(predictedRotation, delta.rotationTurn, state.rotation)) return false;
            break;
        default:
            if (baseline == nullptr) return false;
            state.rotation = predictedRotation;
            break;
    }
    if ((delta.flags & TransformDelta::kHasVelocity) != 0) {
        std::copy(delta.velocity, delta.velocity + 3, state.velocity);
    } else if (baseline != nullptr) {
        std::copy(baseline->velocity, baseline->velocity + 3, state.velocity);
    }
    // The flag follows the resulting velocity rather than the delta's, so an inherited one sets it
    // and a stop leaves it off.
    if (state.velocity[0] != 0 || state.velocity[1] != 0 || state.velocity[2] != 0) {
        state.flags |= TransformEntry::kHasVelocity;
    }
    if ((delta.more & (TransformDelta::kMoreScale | TransformDelta::kMoreUniformScale)) != 0) {
        state.flags |= TransformEntry::kHasScale;
        state.scale = delta.scale;
    } else {
        state.scale = baseline != nullptr ? baseline->scale : keyframeScale;
    }
    if ((delta.more & TransformDelta::kMoreLocalSpace) != 0) state.flags |= TransformEntry::kLocalSpace;
    if ((delta.flags & TransformDelta::kHasAge) != 0) {
        state.flags |= TransformEntry::kHasAge;
        state.ageMs = delta.ageMs;
    }
    // The jump number is part of the state, so a later delta carries on from it.
    state.jump = baseline != nullptr ? baseline->jump : 0;
    if ((delta.more & TransformDelta::kMoreTeleport) != 0) {
        state.flags |= TransformEntry::kTeleport;
        state.jump = delta.jump;
    }
    if (baseline != nullptr && OnGrid(*baseline) && OnGrid(state) && state.jump == baseline->jump &&
        (state.flags & TransformEntry::kLocalSpace) == (baseline->flags & TransformEntry::kLocalSpace)) {
        // The baseline is kept as the previous state, from which Predict, Pace and Spin take the
        // movement. Across a jump, a change of space or an exact position the difference would not
        // be a movement on the grid, so none is recorded.
        state.hasPrevious = true;
        std::copy(baseline->position, baseline->position + 3, state.previousPosition);
        state.previousRotation = baseline->rotation;
        state.previousTimeMs = baseline->timeMs;
    }
    return true;
}

const char* KindName(MessageKind kind) {
    switch (kind) {
        case MessageKind::ConnectionRequest: return "connection request";
        case MessageKind::ConnectionApproved: return "connection approval";
        case MessageKind::SceneLoad: return "scene load";
        case MessageKind::LoadComplete: return "load complete";
        case MessageKind::Spawn: return "spawn";
        case MessageKind::Despawn: return "despawn";
        case MessageKind::Value: return "value update";
        case MessageKind::RemoteCall: return "remote call";
        case MessageKind::Parent: return "parent change";
        case MessageKind::Active: return "active change";
        case MessageKind::Transforms: return "transforms";
        case MessageKind::Bundle: return "bundle";
        case MessageKind::DespawnKeeping: return "despawn keeping the object";
        case MessageKind::CodedCall: return "coded remote call";
    }
    // Reached by a value outside the enum.
    return "unknown message";
}

}  // namespace arena::net_protocol
