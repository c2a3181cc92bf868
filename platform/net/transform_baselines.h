#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/net/net_ids.h"
#include "platform/net/net_protocol.h"

namespace arena {

// The transform states exchanged with one peer, for coding them as changes in both directions.
// Sending: the batches' sequence numbers, the states of each object sent since the one the peer
// acknowledged last (at most kHistory), that one being the baseline of what follows. Receiving:
// the last kHistory states got of each object, by the sequence number of their batch, and the
// acknowledgement to send back. Everything is bounded by the objects times kHistory, whether the
// peer acknowledges or not.
class TransformBaselines {
public:
    static constexpr std::size_t kHistory = 32;
    // States kept of objects that are not spawned here (their transforms may come before their
    // spawn); fewer once they are kHistory batches old.
    static constexpr std::size_t kMaxUnspawned = 256;

    struct SentState {
        std::uint16_t sequence = 0;
        net_protocol::TransformEntry state;
        // When the sender simulated the state, on its clock.
        double time = 0.0;
        // How many states of the object were recorded before this one.
        std::uint32_t ordinal = 0;
    };

    // The sequence number the next batch with entries takes.
    std::uint16_t NextSequence() const { return m_NextSequence; }
    // The state the peer acknowledged last of id, if it still holds it, and how far back it is
    // from the next batch.
    const SentState* Baseline(NetworkObjectId id, std::uint16_t& offset) const;
    // The newest acknowledged batch still kept: the baseline of whatever it carried, so the one a
    // batch's entries mostly share. Its offset from the next batch (0: none) and its time.
    struct Shared {
        std::uint16_t offset = 0;
        std::uint32_t timeMs = 0;
        // That batch's objects, ascending.
        std::span<const NetworkObjectId> ids;
    };
    Shared SharedBaseline() const;
    void RecordSent(const net_protocol::TransformEntry& state, double time);
    // The next batch went out with these objects' states, as recorded, and its time.
    void CommitBatch(std::vector<NetworkObjectId> ids, std::uint32_t timeMs);
    void OnAck(std::uint16_t ack, std::uint16_t ackBits);
    // Puts whole numbers in place of the low bytes a header from the peer carries: the sequence
    // number against the newest batch got, the acknowledgement against the newest taken in.
    // False when the sequence number comes to 0, which numbers no batch.
    bool ResolveHeader(net_protocol::TransformBatchHeader& header) const;
    // How the next batch's header may carry its sequence number.
    void FillSequence(net_protocol::TransformBatchHeader& header) const;
    // The state of id the peer shows as far as is known here: the one sent last, unless its batch
    // is known lost (one after it was acknowledged without it) or has gone unacknowledged for
    // kPendingBatches; none then, or when nothing was sent.
    static constexpr std::uint16_t kPendingBatches = 8;
    const SentState* Shown(NetworkObjectId id) const;
    // Nothing of id was sent: it starts over with keyframes.
    void ForgetSent(NetworkObjectId id);

    // A batch of sequence and timeMs came with entries of ids (ascending); false for a duplicate
    // or one too old to place.
    bool NoteReceived(std::uint16_t sequence, std::uint32_t timeMs, std::vector<NetworkObjectId> ids = {});
    // The time and objects of a batch of the last kHistory received, if it is among them.
    std::optional<net_protocol::SharedBatch> ReceivedBatch(std::uint16_t sequence) const;
    const net_protocol::TransformEntry* Received(NetworkObjectId id, std::uint16_t sequence) const;
    void RecordReceived(std::uint16_t sequence, const net_protocol::TransformEntry& state);
    // Drops the states of objects not spawned here (spawned tells) once they are too old to be a baseline.
    template <class Spawned>
    void PruneReceived(const Spawned& spawned);
    // The acknowledgement for the next batch sent to the peer; due while something came since the last.
    bool AckDue() const { return m_AckDue; }
    void FillAck(net_protocol::TransformBatchHeader& header);

    void Forget(NetworkObjectId id) {
        ForgetSent(id);
        m_Received.erase(id);
    }

private:
    struct SentHistory {
        // The states sent since the baseline, oldest first: only a later state can become the
        // next baseline, so these are the ones in flight.
        std::vector<SentState> states;
        std::uint32_t recorded = 0;
        // The acknowledged state, while there is one: what the next entries are coded against.
        bool acknowledged = false;
        SentState baseline;
    };
    struct ReceivedState {
        std::uint16_t sequence = 0;
        net_protocol::TransformEntry state;
    };
    struct SentBatch {
        std::uint16_t sequence = 0;
        std::uint32_t timeMs = 0;
        std::vector<NetworkObjectId> ids;
        // Every acknowledgement repeats the ones before it; a batch is taken in once.
        bool acknowledged = false;
    };

    // How many sequence numbers sequence lies before the next one.
    std::uint16_t Age(std::uint16_t sequence) const { return static_cast<std::uint16_t>(m_NextSequence - sequence); }
    void Acknowledge(std::uint16_t sequence);
    // The acknowledgement's part of NoteReceived.
    bool NoteSequence(std::uint16_t sequence);

    std::uint16_t m_NextSequence = 1;
    // The sent histories by ascending id, each naming its place in m_SentHistories (whose free
    // places m_FreeHistories lists): the transforms of every object are looked up per peer at
    // every tick, and a binary search of this small array is quicker than hashing into nodes
    // scattered over the heap. The histories stay where they are while objects come and go.
    struct SentPlace {
        NetworkObjectId id = kNoNetworkObject;
        std::uint32_t history = 0;
    };
    const SentHistory* FindSent(NetworkObjectId id) const;
    SentHistory* FindSent(NetworkObjectId id) {
        return const_cast<SentHistory*>(static_cast<const TransformBaselines*>(this)->FindSent(id));
    }
    std::vector<SentPlace> m_SentPlaces;
    std::vector<SentHistory> m_SentHistories;
    std::vector<std::uint32_t> m_FreeHistories;
    std::deque<SentBatch> m_Batches;

    std::unordered_map<NetworkObjectId, std::deque<ReceivedState>> m_Received;
    struct ReceivedBatchRecord {
        std::uint16_t sequence = 0;
        std::uint32_t timeMs = 0;
        std::vector<NetworkObjectId> ids;
    };
    // The batches received last, oldest first.
    std::deque<ReceivedBatchRecord> m_ReceivedBatches;
    // The newest acknowledgement from the peer taken in; sequence numbers start from 1.
    std::uint16_t m_NewestAck = 0;
    // Every kWholeAckEvery-th acknowledgement goes whole, so the peer can place the low bytes
    // of the ones after it again once it has missed 256 batches' worth.
    static constexpr std::uint32_t kWholeAckEvery = 16;
    std::uint32_t m_AcksFilled = 0;
    bool m_AnyReceived = false;
    std::uint16_t m_NewestReceived = 0;
    std::uint16_t m_ReceivedBits = 0;
    bool m_AckDue = false;
};

template <class Spawned>
void TransformBaselines::PruneReceived(const Spawned& spawned) {
    std::size_t unspawned = 0;
    for (auto it = m_Received.begin(); it != m_Received.end();) {
        const bool stale = static_cast<std::uint16_t>(m_NewestReceived - it->second.back().sequence) > kHistory;
        if (!spawned(it->first) && (stale || ++unspawned > kMaxUnspawned)) {
            it = m_Received.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace arena
