// Feeds arbitrary bytes to every decoder a peer's datagram can reach: the payloads of the
// game's remote calls (each parameter list in use), every protocol message of the runtime, and
// a run of transform batches resolved against the states received before them.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "platform/net/net_protocol.h"
#include "platform/net/payload_reader.h"
#include "platform/net/payload_writer.h"
#include "platform/net/transform_baselines.h"

namespace {

using namespace arena;

// Decodes a whole payload as the remote-call table does. Payloads without text re-encode to
// the very same bytes, which checks the reader and the writer against each other.
template <class... Args>
void DecodeCall(std::span<const std::uint8_t> bytes, bool canonical) {
    PayloadReader reader(bytes);
    std::tuple<Args...> values;
    const bool decoded = std::apply([&reader](auto&... value) { return (reader.Read(value) && ... && true); }, values);
    if (!decoded || !reader.AtEnd()) return;
    if (!canonical) return;
    PayloadWriter writer;
    std::apply([&writer](const auto&... value) { (writer.Write(value), ...); }, values);
    if (writer.Bytes() != std::vector<std::uint8_t>(bytes.begin(), bytes.end())) std::abort();
}

template <class Message>
void DecodeMessage(std::span<const std::uint8_t> bytes) {
    PayloadReader reader(bytes);
    Message message;
    if (!net_protocol::Decode(reader, message)) return;
    // Whatever decoded must encode and decode again.
    PayloadWriter writer;
    net_protocol::Encode(writer, message);
    PayloadReader again(std::span<const std::uint8_t>(writer.Bytes()).subspan(1));
    Message copy;
    if (!net_protocol::Decode(again, copy)) std::abort();
}

// A coded call takes its code from its kind byte, the bytes' first.
void DecodeCodedCall(std::span<const std::uint8_t> bytes) {
    net_protocol::MessageKind kind = net_protocol::MessageKind::Bundle;
    if (bytes.empty() || !net_protocol::KindOf(bytes[0], kind) || kind != net_protocol::MessageKind::CodedCall) return;
    PayloadReader reader(bytes.subspan(1));
    net_protocol::CodedCall message;
    message.code = bytes[0] & net_protocol::CodedCall::kMaxCode;
    if (!net_protocol::Decode(reader, message)) return;
    const std::vector<std::uint8_t> again = net_protocol::ToBytes(message);
    if (again != std::vector<std::uint8_t>(bytes.begin(), bytes.end())) std::abort();
}

// A transform batch as decoded and resolved against a shared batch of a few objects: it encodes
// to what decodes and resolves again to the same objects.
void DecodeTransformBatch(std::span<const std::uint8_t> bytes) {
    static const std::vector<NetworkObjectId> kShared = {1, 2, 5, 40, 41, 300, 301, 302, 303};
    const net_protocol::SharedBatch shared{0, kShared};
    PayloadReader reader(bytes);
    net_protocol::TransformBatch batch;
    if (!net_protocol::Decode(reader, batch) || !net_protocol::Resolve(batch, &shared)) return;
    batch.sharedIds = kShared;
    PayloadWriter writer;
    net_protocol::Encode(writer, batch);
    PayloadReader again(std::span<const std::uint8_t>(writer.Bytes()).subspan(1));
    net_protocol::TransformBatch copy;
    if (!net_protocol::Decode(again, copy) || !net_protocol::Resolve(copy, &shared) ||
        copy.entries.size() != batch.entries.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < copy.entries.size(); ++i) {
        if (copy.entries[i].networkObjectId != batch.entries[i].networkObjectId) std::abort();
    }
}

// The bytes as transform batches, each after a byte of its length, received in turn: each
// change resolves against what came before or is dropped, and a resolved state coded against
// the same baseline again comes back the same.
void ResolveTransformBatches(std::span<const std::uint8_t> bytes) {
    TransformBaselines link;
    while (!bytes.empty()) {
        const std::size_t size = std::min<std::size_t>(bytes[0], bytes.size() - 1);
        PayloadReader reader(bytes.subspan(1, size));
        bytes = bytes.subspan(1 + size);
        net_protocol::TransformBatch batch;
        if (!net_protocol::Decode(reader, batch) || !link.ResolveHeader(batch.header)) continue;
        link.OnAck(batch.header.ack, batch.header.ackBits);
        if (batch.entries.empty()) continue;
        std::optional<net_protocol::SharedBatch> shared;
        if (batch.header.baselineOffset != 0) {
            shared = link.ReceivedBatch(static_cast<std::uint16_t>(batch.header.sequence - batch.header.baselineOffset));
            if (!shared) continue;
        }
        if (!net_protocol::Resolve(batch, shared ? &*shared : nullptr)) continue;
        std::vector<NetworkObjectId> ids;
        for (const net_protocol::TransformDelta& delta : batch.entries) ids.push_back(delta.networkObjectId);
        if (!link.NoteReceived(batch.header.sequence, batch.header.sendTimeMs, std::move(ids))) continue;
        for (const net_protocol::TransformDelta& delta : batch.entries) {
            const net_protocol::TransformEntry* baseline = nullptr;
            const auto from = static_cast<std::uint16_t>(batch.header.sequence - delta.baselineOffset);
            if ((delta.flags & net_protocol::TransformDelta::kHasBaseline) != 0) {
                baseline = link.Received(delta.networkObjectId, from);
                if (baseline == nullptr) continue;
            }
            net_protocol::TransformEntry state;
            if (!net_protocol::ApplyDelta(delta, baseline, state)) continue;
            net_protocol::TransformEntry again;
            if (!net_protocol::ApplyDelta(net_protocol::MakeDelta(state, baseline, delta.baselineOffset), baseline, again) ||
                !net_protocol::SameState(again, state)) {
                std::abort();
            }
            link.RecordReceived(batch.header.sequence, state);
        }
        link.PruneReceived([](NetworkObjectId id) { return id % 2 == 0; });
    }
}

// ENet's connect and disconnect data, taken from the first four bytes.
void DecodeEventData(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return;
    const std::uint32_t data = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    net_protocol::ConnectData connect;
    if (!net_protocol::Decode(data, connect) || net_protocol::Encode(connect) != data) std::abort();
    net_protocol::DisconnectData disconnect;
    if (!net_protocol::Decode(data, disconnect)) return;
    // What decoded encodes to the very same number.
    if (net_protocol::Encode(disconnect) != data) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    using Vec = glm::vec3;
    // The parameter lists of the game's calls.
    DecodeCall<>(bytes, true);
    DecodeCall<Vec>(bytes, true);
    DecodeCall<bool>(bytes, true);
    DecodeCall<std::int32_t>(bytes, true);
    DecodeCall<std::uint64_t>(bytes, true);
    DecodeCall<Vec, Vec, std::int32_t>(bytes, true);
    DecodeCall<Vec, std::uint64_t>(bytes, true);
    DecodeCall<Vec, std::int32_t>(bytes, true);
    DecodeCall<std::uint64_t, Vec>(bytes, true);
    DecodeCall<std::uint64_t, std::int32_t>(bytes, true);
    DecodeCall<std::uint64_t, std::int32_t, Vec, Vec, Vec, std::uint64_t>(bytes, true);
    DecodeCall<std::optional<std::vector<Vec>>, Vec>(bytes, true);
    DecodeCall<std::optional<std::string>>(bytes, false);
    DecodeCall<std::string, bool>(bytes, false);
    DecodeCall<FixedText32>(bytes, false);

    DecodeMessage<net_protocol::ConnectionRequest>(bytes);
    DecodeMessage<net_protocol::ConnectionApproved>(bytes);
    DecodeMessage<net_protocol::SceneLoad>(bytes);
    DecodeMessage<net_protocol::LoadComplete>(bytes);
    DecodeMessage<net_protocol::SpawnRecord>(bytes);
    DecodeMessage<net_protocol::Despawn>(bytes);
    DecodeMessage<net_protocol::ValueUpdate>(bytes);
    DecodeMessage<net_protocol::RemoteCall>(bytes);
    DecodeCodedCall(bytes);
    DecodeMessage<net_protocol::ParentChange>(bytes);
    DecodeMessage<net_protocol::ActiveChange>(bytes);
    DecodeTransformBatch(bytes);
    DecodeMessage<net_protocol::TransformBatchHeader>(bytes);
    DecodeMessage<net_protocol::Bundle>(bytes);
    ResolveTransformBatches(bytes);
    DecodeEventData(bytes);
    return 0;
}
