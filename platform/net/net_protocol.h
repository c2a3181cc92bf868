#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/scene_manager.h"
#include "platform/core/template.h"
#include "platform/net/net_ids.h"
#include "platform/net/payload_reader.h"
#include "platform/net/payload_writer.h"

namespace arena {

// The messages peers exchange. Each starts with its kind byte; everything after it is
// decoded by the matching Decode function, which fails on short, long or inconsistent input.
namespace net_protocol {

// Carried in ENet's connect data; a peer with another number is refused. Version 3: the
// connection request carries the player's name; version 4: transform entries may carry a scale
// and a state's age; version 6: small reliable messages travel in bundles; version 7: transform
// entries are changes against an acknowledged state; version 8: spawn records, parent changes
// and despawns leave out what is at its default; version 9: datagrams that carry messages are
// range coded, and spawn records may carry a quantised pose; version 10: transform changes are
// coded against where the acknowledged state's motion carries it, and a batch names once the
// baseline its changes share and times itself from that baseline's batch; version 11: remote
// calls may travel by a short code (CodedCall); version 12: a coded call's code is its kind
// byte; spawn records name their template by a short code, their common flags fit one byte, a
// turn about the vertical axis takes two bytes and stateless components no count; a bundle's
// spawn records and despawns go without their length; version 13: a transform entry against the
// shared baseline names its object by its place among that baseline's batch's, and a batch
// header carries the low bytes of its sequence number and acknowledgement where they suffice,
// and a keyframe leaves out the scale its object was built with; version 14: a client carries
// the server's copies on at the pace and turn of their last state, and the server leaves out
// states that keep to that path.
constexpr std::uint32_t kProtocolVersion = 14;
// The most bytes of a requested player name a server reads; the name it keeps is shorter still.
constexpr std::size_t kMaxRequestedNameBytes = 256;

// Reasons sent with a server-side disconnect, so the client can log why it was let go.
enum class DisconnectReason : std::uint32_t {
    None = 0,
    ProtocolMismatch = 1,
    NotApproved = 2,
    ServerShutdown = 3,
    ClientShutdown = 4,
    ServerFull = 5,
    // The server's operator sent this client away.
    Kicked = 6,
    // The client sent messages far faster than a player's game does.
    Flooded = 7,
    // The client did not complete its connection request and approval in time.
    JoinTimedOut = 8,
};

constexpr std::uint8_t kReliableChannel = 0;
constexpr std::uint8_t kTransformChannel = 1;
constexpr std::size_t kChannelCount = 2;

enum class MessageKind : std::uint8_t {
    ConnectionRequest = 1,
    ConnectionApproved = 2,
    SceneLoad = 3,
    LoadComplete = 4,
    Spawn = 5,
    Despawn = 6,
    Value = 7,
    RemoteCall = 8,
    Parent = 9,
    Active = 10,
    Transforms = 11,
    Bundle = 12,
    // A despawn that leaves the object in place on clients.
    DespawnKeeping = 13,
    // A remote call by its short code, which its kind byte carries in the low seven bits: the
    // kind bytes past this one.
    CodedCall = 128,
};

// A local pose: relative to the parent when there is one, else in the world.
struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};

// Everything a peer needs to make its copy of a spawned object.
struct SpawnRecord {
    NetworkObjectId networkObjectId = kNoNetworkObject;
    ClientId ownerClientId = kServerClientId;
    bool isSceneObject = false;
    bool destroyWithScene = false;
    bool activeSelf = true;
    bool isPlayerObject = false;
    bool transformInLocalSpace = false;
    // Scene-placed objects are matched by sceneKey, run-time ones made from templateId, or from
    // the template of templateCode (TemplateRegistry::CodeOf) when that is not 0, which goes in
    // place of the id.
    std::uint64_t sceneKey = 0;
    TemplateId templateId = 0;
    std::uint32_t templateCode = 0;
    NetworkObjectId parentId = kNoNetworkObject;
    Pose pose;
    // For an object whose transform is synchronised anyway: the pose goes as transform entries
    // carry it, the position on their grid (whole when it lies off the grid) and the rotation
    // packed.
    bool quantisedPose = false;
    // With a quantised pose: the scale is the one the copy's template gives it (BuiltScale),
    // and is not sent; pose.scale is then not read.
    bool scaleFromTemplate = false;
    // One state blob per networked component, in component order.
    std::vector<std::vector<std::uint8_t>> componentStates;
    // Every networked component's state is empty, as many as the copy has (a bullet's): no
    // count goes, and componentStates stays empty.
    bool statelessComponents = false;
};

struct ConnectionRequest {
    std::vector<std::uint8_t> payload;
    // UTF-8 as the player typed it; the server cleans it before anybody sees it.
    std::string playerName;
};
struct ConnectionApproved {
    ClientId clientId = 0;
};
struct SceneLoad {
    std::string sceneName;
    LoadSceneMode mode = LoadSceneMode::Single;
    std::vector<SpawnRecord> spawns;
};
struct LoadComplete {
    std::string sceneName;
    LoadSceneMode mode = LoadSceneMode::Single;
};
struct Despawn {
    NetworkObjectId networkObjectId = kNoNetworkObject;
    // Scene-placed objects are only destroyed on clients when the server destroyed its own.
    // Travels as the kind (Despawn or DespawnKeeping).
    bool destroy = true;
};
struct ValueUpdate {
    NetworkObjectId networkObjectId = kNoNetworkObject;
    std::uint16_t componentIndex = 0;
    std::uint16_t valueIndex = 0;
    std::span<const std::uint8_t> value;
};
struct RemoteCall {
    std::uint32_t messageId = 0;
    NetworkObjectId networkObjectId = kNoNetworkObject;
    std::span<const std::uint8_t> payload;
};
// A remote call whose call has a short code in the call tables: the code in place of the
// message id and the kind, four bytes less.
struct CodedCall {
    static constexpr std::uint8_t kMaxCode = 127;
    std::uint8_t code = 0;
    NetworkObjectId networkObjectId = kNoNetworkObject;
    std::span<const std::uint8_t> payload;
};
struct ParentChange {
    NetworkObjectId networkObjectId = kNoNetworkObject;
    NetworkObjectId parentId = kNoNetworkObject;
    Pose pose;
};
struct ActiveChange {
    NetworkObjectId networkObjectId = kNoNetworkObject;
    bool active = true;
};

// One object's synchronised transform as a whole, quantised: positions in 1/128 units where they
// fit in 16 bits (full floats elsewhere), rotations as the smallest three components in 10 bits,
// the local scale as full floats. Batches carry it as a change against a state the receiver
// acknowledged (TransformDelta); this is what a receiver makes of it.
struct TransformEntry {
    static constexpr std::uint8_t kFullPosition = 1;
    static constexpr std::uint8_t kLocalSpace = 2;
    // The state follows a placement that was a jump, the jump-th since the spawn (counting on
    // past 255 from 0): receivers show the jump at once instead of gliding there.
    static constexpr std::uint8_t kTeleport = 4;
    // The scale came with the state, so the copy takes it.
    static constexpr std::uint8_t kHasScale = 8;
    // The state is ageMs older than its batch's time (newer when negative): a relayed state, or
    // one moved outside the fixed steps. Without it a state is as old as its batch, whose time
    // is the sender's last fixed step, so receivers space states by when they were simulated.
    static constexpr std::uint8_t kHasAge = 16;
    // The object flies on at this velocity (position units a second, on the position grid) from
    // this state: receivers carry the copy along until the next state.
    static constexpr std::uint8_t kHasVelocity = 32;

    NetworkObjectId networkObjectId = kNoNetworkObject;
    std::uint8_t flags = 0;
    std::int16_t position[3] = {0, 0, 0};
    glm::vec3 fullPosition{0.0f};
    std::uint32_t rotation = 0;
    glm::vec3 scale{1.0f};
    std::int8_t ageMs = 0;
    std::int16_t velocity[3] = {0, 0, 0};
    std::uint8_t jump = 0;
    // When the sender simulated the state, in whole milliseconds of its clock: its batch's time
    // less its age.
    std::uint32_t timeMs = 0;
    // The state this one was coded against, on the grid, when both lie on it and the state is no
    // jump from it: the motion from there to here is what the next state is predicted from.
    bool hasPrevious = false;
    std::int16_t previousPosition[3] = {0, 0, 0};
    std::uint32_t previousRotation = 0;
    std::uint32_t previousTimeMs = 0;
};
// One entry as it travels: the fields of the state that differ from the baseline, the state of
// the same object in the batch baselineOffset sequence numbers before this one, which the
// receiver acknowledged; without a baseline (a keyframe) the whole state. Position and rotation
// are coded against the baseline's prediction (Predict): an object moving or turning at a
// steady pace costs nothing for them. A batch's entries go by ascending object id.
//
// On the wire an entry opens with one byte: the position and rotation codings and kHasAge in its
// low five bits, and in its top three a place: an entry against the batch's shared baseline, with
// none of the other flags, names its object by how many of the objects of the shared baseline's
// batch (past the entry before) it passes over, at most kMaxSharedSkip; kExtended instead opens
// an entry with a second byte: kHasBaseline, kHasVelocity and kMore in its low three bits and
// the step from the entry before's id in its top five, or 0 when the step follows as a number
// (of at least kInlineIdSteps). A more byte follows when kMore is set.
struct TransformDelta {
    static constexpr std::uint8_t kPositionMask = 3;
    // The predicted position.
    static constexpr std::uint8_t kPositionSame = 0;
    // A step of at most kNudgeReach from the predicted grid position on each axis (the rounding of
    // a steady motion), the three in one byte.
    static constexpr std::uint8_t kPositionNudge = 1;
    static constexpr int kNudgeReach = 2;
    // A step from the predicted grid position, a signed byte per axis.
    static constexpr std::uint8_t kPositionStep = 2;
    // The position itself: on the grid, or in full floats with kMoreFullPosition.
    static constexpr std::uint8_t kPositionWhole = 3;
    static constexpr std::uint8_t kRotationMask = 12;
    static constexpr std::uint8_t kRotationSame = 0;
    // A step of at most kNudgeReach of each of the three packed components (the rounding of a
    // steady turn), the largest one kept, the three in one byte.
    static constexpr std::uint8_t kRotationNudge = 4;
    static constexpr std::uint8_t kRotationWhole = 8;
    // A step of one of the three packed components (a turn about one axis): its index in the top
    // two bits of 16, the step signed in the 14 below.
    static constexpr std::uint8_t kRotationTurn = 12;
    static constexpr std::uint8_t kHasAge = 16;
    static constexpr std::uint8_t kPlaceShift = 5;
    static constexpr std::uint8_t kMaxSharedSkip = 6;
    static constexpr std::uint8_t kExtended = 7;
    static constexpr std::uint8_t kInlineIdSteps = 32;
    static_assert(kExtended == kMaxSharedSkip + 1, "every place is a skip or kExtended");
    static constexpr std::uint8_t kHasBaseline = 32;
    // The velocity (all zeros: standing) differs from the baseline's.
    static constexpr std::uint8_t kHasVelocity = 64;
    // A more byte follows.
    static constexpr std::uint8_t kMore = 128;
    static constexpr std::uint8_t kMoreScale = 1;
    static constexpr std::uint8_t kMoreLocalSpace = 2;
    // The jump number follows: it differs from the baseline's (from 0 for a keyframe).
    static constexpr std::uint8_t kMoreTeleport = 4;
    // The whole position lies off the grid (kPositionWhole only).
    static constexpr std::uint8_t kMoreFullPosition = 8;
    // The baseline offset follows: it is not the batch's shared one. Written and read by the
    // entry's coding alone, never left in more.
    static constexpr std::uint8_t kMoreOwnOffset = 16;
    // A scale follows as one number for all three axes (a uniform scale), in place of kMoreScale's three.
    static constexpr std::uint8_t kMoreUniformScale = 32;
    static constexpr std::uint8_t kKnownMore = 63;
    // Farther back a baseline is not referred to: the sender falls back to a keyframe.
    static constexpr std::uint16_t kMaxBaselineOffset = 0x7FFF;

    NetworkObjectId networkObjectId = kNoNetworkObject;
    std::uint8_t flags = 0;
    std::uint8_t more = 0;
    std::uint16_t baselineOffset = 0;
    // A nudge's or a step's.
    std::int8_t step[3] = {0, 0, 0};
    std::int16_t position[3] = {0, 0, 0};
    glm::vec3 fullPosition{0.0f};
    std::uint32_t rotation = 0;
    // A rotation nudge's.
    std::int8_t rotationStep[3] = {0, 0, 0};
    std::uint16_t rotationTurn = 0;
    glm::vec3 scale{1.0f};
    std::int8_t ageMs = 0;
    std::int16_t velocity[3] = {0, 0, 0};
    std::uint8_t jump = 0;
    // The state's time (TransformEntry::timeMs): not written with the entry, but made from its
    // batch's time and its age.
    std::uint32_t timeMs = 0;
    // As decoded, until Resolve puts the id in networkObjectId: the step from the entry before's
    // id, or when that is 0, how many of the objects of the shared baseline's batch it passes over.
    NetworkObjectId idStep = 0;
    std::uint8_t sharedSkip = 0;
};
// What opens every transform datagram; its entries follow it to the datagram's end.
struct TransformBatchHeader {
    // The sender's clock in milliseconds at its last fixed step, for spacing the states on
    // receivers. With a shared baseline it goes as the milliseconds since sharedTimeMs, the
    // time of the batch that carried that baseline, which the receiver holds: a decoded header
    // holds those milliseconds until Resolve.
    std::uint32_t sendTimeMs = 0;
    // Counts the sender's batches to this receiver, skipping 0: a batch of 0 has no entries and
    // is not acknowledged. With sequenceLowByte only its low byte goes: the receiver takes the
    // first number past the newest batch it got with that low byte (batches come in order), so
    // the sender sends it so while that is less than 256 past the newest one acknowledged.
    std::uint16_t sequence = 0;
    // The newest batch the sender got from the receiver (0: none yet), and which of the 16
    // before it it got too (bit i: ack - 1 - i); written as the ones it missed, mostly none.
    // With ackLowByte only its low byte goes: the receiver takes the first number from the newest
    // acknowledgement it took in with that low byte. Acknowledgements only grow, so a wrong
    // guess (after 256 batches of which it heard no acknowledgement) is of a batch long gone.
    std::uint16_t ack = 0;
    std::uint16_t ackBits = 0;
    // With a sequence number: the baseline offset of every entry that names none of its own,
    // the one most share (0: none shared).
    std::uint16_t baselineOffset = 0;
    std::uint32_t sharedTimeMs = 0;
    bool sequenceLowByte = false;
    bool ackLowByte = false;
};
// Whether a header numbers its batch (one without a number carries an acknowledgement alone).
inline bool Sequenced(const TransformBatchHeader& header) { return header.sequence != 0 || header.sequenceLowByte; }
struct TransformBatch {
    // A sender closes a batch once it holds kTargetBytes, below a typical path MTU so ENet never
    // fragments it; no batch then comes near kMaxBytes, and a receiver refuses a longer one rather
    // than decode a whole message's worth of entries.
    static constexpr std::size_t kTargetBytes = 1100;
    static constexpr std::size_t kMaxBytes = 2 * kTargetBytes;
    TransformBatchHeader header;
    std::vector<TransformDelta> entries;
    // The ids of the entries of the batch of the shared baseline, ascending (none without one).
    std::vector<NetworkObjectId> sharedIds = {};
};
// What a receiver holds of the batch of a decoded batch's shared baseline.
struct SharedBatch {
    std::uint32_t timeMs = 0;
    std::span<const NetworkObjectId> ids;
};
// A decoded batch made whole: its times put on the sender's clock and its entries' ids found,
// from the batch of the shared baseline (none when the batch shares none). False when an entry
// names an object past the end of that batch's, or an id past the largest.
bool Resolve(TransformBatch& batch, const SharedBatch* shared);

// ENet's 32-bit connect data: the protocol version the client speaks.
struct ConnectData {
    std::uint32_t protocolVersion = kProtocolVersion;
};
// ENet's 32-bit disconnect data: the reason in the high byte, the sender's protocol version in
// the low 24 bits (for ServerFull: the most players the server takes).
struct DisconnectData {
    DisconnectReason reason = DisconnectReason::None;
    std::uint32_t protocolVersion = 0;
};

void Encode(PayloadWriter& writer, const ConnectionRequest& message);
void Encode(PayloadWriter& writer, const ConnectionApproved& message);
void Encode(PayloadWriter& writer, const SceneLoad& message);
void Encode(PayloadWriter& writer, const LoadComplete& message);
void Encode(PayloadWriter& writer, const SpawnRecord& message);
void Encode(PayloadWriter& writer, const Despawn& message);
void Encode(PayloadWriter& writer, const ValueUpdate& message);
void Encode(PayloadWriter& writer, const RemoteCall& message);
void Encode(PayloadWriter& writer, const CodedCall& message);
void Encode(PayloadWriter& writer, const ParentChange& message);
void Encode(PayloadWriter& writer, const ActiveChange& message);
void Encode(PayloadWriter& writer, const TransformBatchHeader& message);
void Encode(PayloadWriter& writer, const TransformBatch& message);
// previousId: the entry before's in the batch, kNoNetworkObject for the first; sharedOffset: the
// batch header's baseline offset; sharedIds: the ids of the entries of that baseline's batch.
void EncodeEntry(PayloadWriter& writer, const TransformDelta& entry, NetworkObjectId previousId,
                 std::uint16_t sharedOffset, std::span<const NetworkObjectId> sharedIds);
std::uint32_t Encode(const ConnectData& data);
std::uint32_t Encode(const DisconnectData& data);

// Each reads one message body (after the kind byte) and requires the reader to end there.
bool Decode(PayloadReader& reader, ConnectionRequest& message);
bool Decode(PayloadReader& reader, ConnectionApproved& message);
bool Decode(PayloadReader& reader, SceneLoad& message);
bool Decode(PayloadReader& reader, LoadComplete& message);
bool Decode(PayloadReader& reader, SpawnRecord& message);
// message.destroy comes with the kind byte: it holds it before the body is read.
bool Decode(PayloadReader& reader, Despawn& message);
bool Decode(PayloadReader& reader, ValueUpdate& message);
bool Decode(PayloadReader& reader, RemoteCall& message);
// The code comes with the kind byte: message.code holds it before the body is read. Refuses
// code 0, which names no call, and a code past kMaxCode.
bool Decode(PayloadReader& reader, CodedCall& message);
bool Decode(PayloadReader& reader, ParentChange& message);
bool Decode(PayloadReader& reader, ActiveChange& message);
bool Decode(PayloadReader& reader, TransformBatch& message);
// Reads the header alone (after the kind byte); the entries follow.
bool Decode(PayloadReader& reader, TransformBatchHeader& message);
// Leaves the id to Resolve: idStep or sharedSkip.
bool DecodeEntry(PayloadReader& reader, TransformDelta& entry, std::uint16_t sharedOffset);
bool Decode(std::uint32_t data, ConnectData& out);
// False for a reason this build does not know; out then holds DisconnectReason::None.
bool Decode(std::uint32_t data, DisconnectData& out);

// One whole message in bytes of its own, ready to send.
template <class Message>
std::vector<std::uint8_t> ToBytes(const Message& message) {
    PayloadWriter writer;
    Encode(writer, message);
    return writer.Take();
}

bool QuantizePosition(const glm::vec3& position, std::int16_t out[3]);
glm::vec3 DequantizePosition(const std::int16_t in[3]);
std::uint32_t QuantizeRotation(const glm::quat& rotation);
glm::quat DequantizeRotation(std::uint32_t packed);
glm::vec3 EntryPosition(const TransformEntry& entry);
// Where baseline's motion carries it by timeMs, for coding the state of then against: the grid
// position and packed rotation moved on at the pace they moved from the state before it, in
// integers so every peer predicts alike; the baseline's own when it has no such state, when
// either span is not a positive one of at most kMaxPredictionMs, or across a change of the
// rotation's largest component.
constexpr std::int32_t kMaxPredictionMs = 1000;
void Predict(const TransformEntry& baseline, std::uint32_t timeMs, std::int16_t position[3], std::uint32_t& rotation);
// The pace, in units a second, at which state moved from the state it was coded against: what a
// copy that holds no later state carries it on at, for at most kMaxCarryMs. Zero without such a
// state, or when the span is not a positive one of at most kMaxPaceSpanMs.
constexpr std::int32_t kMaxCarryMs = 3000;
constexpr std::int32_t kMaxPaceSpanMs = 4000;
glm::vec3 Pace(const TransformEntry& state);
// The same for its rotation: the turn a second, about the direction of the vector, in radians.
glm::vec3 Spin(const TransformEntry& state);
// rotation turned on at spin for seconds.
glm::quat Turned(const glm::quat& rotation, const glm::vec3& spin, float seconds);
// The entry that carries state against baseline (none: a keyframe, baselineOffset ignored, whose
// scale goes only when it is not keyframeScale: the object's scale as built, which every peer's
// copy of it shares).
TransformDelta MakeDelta(const TransformEntry& state, const TransformEntry* baseline, std::uint16_t baselineOffset,
                         const glm::vec3& keyframeScale = glm::vec3(1.0f));
// The state delta stands for, against baseline (the state it names; none for a keyframe), with
// the motion from baseline to it. False when they do not fit together: a delta without its
// baseline, a step from a full position or past the grid's edge.
bool ApplyDelta(const TransformDelta& delta, const TransformEntry* baseline, TransformEntry& state,
                const glm::vec3& keyframeScale = glm::vec3(1.0f));
// Whether two states are one (time, age, jump flag and the motion that led there aside).
bool SameState(const TransformEntry& a, const TransformEntry& b);
// Whether two packed rotations lie at most a step apart on each packed component.
bool NeighbouringRotations(std::uint32_t a, std::uint32_t b);
// A batch's time on the wire: the sender's clock in whole milliseconds.
std::uint32_t BatchTimeMs(double seconds);
// How much older a state of stateTime is than a batch of batchTime, in whole milliseconds as
// the batch carries them, within what an entry holds.
std::int8_t EntryAgeMs(double batchTime, double stateTime);

// The reliable messages due for one peer in one tick, packed into one, so each does not carry
// ENet's command header of its own: every inner message is one whole message of another kind,
// its kind byte first, then the length of the rest and the rest; spawn records and despawns,
// which end where their fields do, go without the length. A bundle stays under the path MTU, so
// ENet never splits it into fragments; a message too big for one goes alone.
struct Bundle {
    static constexpr std::size_t kMaxBytes = 1100;
    // A legal inner message takes at least two bytes (a despawn's kind and id).
    static constexpr std::size_t kMaxMessages = kMaxBytes / 2;
    // Whole messages, each its kind byte first; a decoded bundle's messages point into its storage.
    std::vector<std::span<const std::uint8_t>> messages;
    std::vector<std::uint8_t> storage;

    // The bytes a whole message adds to a bundle.
    static std::size_t EntrySize(std::span<const std::uint8_t> message);
};
void Encode(PayloadWriter& writer, const Bundle& message);
// Refuses an empty bundle, one past kMaxBytes or kMaxMessages, a length past the end, a spawn
// record or despawn that does not read and an inner bundle. On failure messages holds the inner
// messages read before it.
bool Decode(PayloadReader& reader, Bundle& message);

// The kind of a message's first byte; false for a byte that opens no message.
bool KindOf(std::uint8_t kindByte, MessageKind& kind);
const char* KindName(MessageKind kind);

}  // namespace net_protocol
}  // namespace arena
