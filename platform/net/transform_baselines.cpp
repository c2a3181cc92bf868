/*
 * Keeps both ends of the delta coding with one peer. When sending, RecordSent files states under
 * the next sequence number, CommitBatch then closes the batch and moves the number on, and OnAck
 * turns acknowledged states into baselines. When receiving, ResolveHeader comes first to make the
 * numbers whole, NoteReceived refuses duplicates and marks what FillAck reports, and
 * RecordReceived keeps the rebuilt states that later changes refer to. Sequence numbers are 16
 * bits wide, wrap round, and leave out 0, which stands for none.
 */
#include "platform/net/transform_baselines.h"

#include <algorithm>

namespace arena {

namespace {
// Sequence a is later than b, within half the range either way.
bool Later(std::uint16_t a, std::uint16_t b) { return static_cast<std::int16_t>(a - b) > 0; }
}  // namespace

const TransformBaselines::SentHistory* TransformBaselines::FindSent(NetworkObjectId id) const {
    const auto place = std::lower_bound(m_SentPlaces.begin(), m_SentPlaces.end(), id,
                                        [](const SentPlace& sent, NetworkObjectId wanted) { return sent.id < wanted; });
    return place != m_SentPlaces.end() && place->id == id ? &m_SentHistories[place->history] : nullptr;
}

void TransformBaselines::ForgetSent(NetworkObjectId id) {
    const auto place = std::lower_bound(m_SentPlaces.begin(), m_SentPlaces.end(), id,
                                        [](const SentPlace& sent, NetworkObjectId wanted) { return sent.id < wanted; });
    if (place == m_SentPlaces.end() || place->id != id) return;
    // Emptied before it is listed as free, so the next object to take it starts at ordinal 0 with
    // no baseline. Kept batches still name the forgotten id; Acknowledge skips it.
    m_SentHistories[place->history] = {};
    m_FreeHistories.push_back(place->history);
    m_SentPlaces.erase(place);
}

const TransformBaselines::SentState* TransformBaselines::Baseline(NetworkObjectId id, std::uint16_t& offset) const {
    const SentHistory* history = FindSent(id);
    if (history == nullptr || !history->acknowledged) return nullptr;
    const SentState& baseline = history->baseline;
    offset = Age(baseline.sequence);
    // The peer keeps as many states of the object as are kept here, so it holds the baseline
    // while it is among them.
    const bool kept = history->recorded - baseline.ordinal <= kHistory;
    // With a baseline of ordinal 4, a recorded count of 36 is the last that passes: the latest 32
    // states are then 4 to 35. The offset is 0 only when the numbers have run a full round since.
    if (!kept || offset == 0 || offset > net_protocol::TransformDelta::kMaxBaselineOffset) return nullptr;
    return &baseline;
}

const TransformBaselines::SentState* TransformBaselines::Shown(NetworkObjectId id) const {
    const SentHistory* history = FindSent(id);
    if (history == nullptr) return nullptr;
    if (history->states.empty()) return history->acknowledged ? &history->baseline : nullptr;
    // Every state after the baseline is unacknowledged.
    const SentState& newest = history->states.back();
    // Without the test for 0, a peer that has acknowledged nothing would seem to have lost batch
    // 40000, as 0 counts as later than it. With the next batch at 20, a state sent in 12 is still
    // shown and one sent in 11 is not.
    const bool lost = m_NewestAck != 0 && Later(m_NewestAck, newest.sequence);
    return lost || Age(newest.sequence) > kPendingBatches ? nullptr : &newest;
}

TransformBaselines::Shared TransformBaselines::SharedBaseline() const {
    const auto newest = std::find_if(m_Batches.rbegin(), m_Batches.rend(), [](const SentBatch& sent) { return sent.acknowledged; });
    if (newest == m_Batches.rend()) return {};
    const std::uint16_t offset = Age(newest->sequence);
    if (offset > net_protocol::TransformDelta::kMaxBaselineOffset) return {};
    // The ids are a view of the kept batch's own list, so take a fresh result after CommitBatch,
    // which may drop that batch.
    return {offset, newest->timeMs, newest->ids};
}

void TransformBaselines::RecordSent(const net_protocol::TransformEntry& state, double time) {
    const NetworkObjectId id = state.networkObjectId;
    auto place = std::lower_bound(m_SentPlaces.begin(), m_SentPlaces.end(), id,
                                  [](const SentPlace& sent, NetworkObjectId wanted) { return sent.id < wanted; });
    if (place == m_SentPlaces.end() || place->id != id) {
        std::uint32_t index = static_cast<std::uint32_t>(m_SentHistories.size());
        if (m_FreeHistories.empty()) {
            m_SentHistories.emplace_back();
        } else {
            index = m_FreeHistories.back();
            m_FreeHistories.pop_back();
        }
        place = m_SentPlaces.insert(place, {id, index});
    }
    SentHistory& history = m_SentHistories[place->history];
    std::vector<SentState>& states = history.states;
    // The oldest state in flight goes; an acknowledgement of it that comes later finds no state
    // and leaves the baseline alone.
    if (states.size() == kHistory) states.erase(states.begin());
    states.push_back({m_NextSequence, state, time, history.recorded++});
}

void TransformBaselines::CommitBatch(std::vector<NetworkObjectId> ids, std::uint32_t timeMs) {
    m_Batches.push_back({m_NextSequence, timeMs, std::move(ids)});
    while (m_Batches.size() > kHistory) m_Batches.pop_front();
    ++m_NextSequence;
    // After 65535 comes 1, as an acknowledgement of 0 means none.
    if (m_NextSequence == 0) m_NextSequence = 1;
}

void TransformBaselines::OnAck(std::uint16_t ack, std::uint16_t ackBits) {
    // Only a batch that went out counts towards the newest acknowledgement.
    if (ack == 0 || !Later(m_NextSequence, ack)) return;
    if (Later(ack, m_NewestAck)) m_NewestAck = ack;
    Acknowledge(ack);
    for (int i = 0; i < 16; ++i) {
        // Bit 0 stands for the number before ack: for ack 20, bits 0 and 15 mean 19 and 4. Going
        // from newest to oldest, an older batch cannot set back a baseline just taken.
        if ((ackBits & (1u << i)) != 0) Acknowledge(static_cast<std::uint16_t>(ack - 1 - i));
    }
}

void TransformBaselines::Acknowledge(std::uint16_t sequence) {
    // Only batches still kept count: an acknowledgement of anything else is old or made up.
    const auto batch = std::find_if(m_Batches.rbegin(), m_Batches.rend(),
                                    [&](const SentBatch& sent) { return sent.sequence == sequence; });
    if (batch == m_Batches.rend() || batch->acknowledged) return;
    batch->acknowledged = true;
    for (const NetworkObjectId id : batch->ids) {
        SentHistory* found = FindSent(id);
        if (found == nullptr) continue;
        SentHistory& history = *found;
        if (history.acknowledged && !Later(sequence, history.baseline.sequence)) continue;
        const auto sent = std::find_if(history.states.rbegin(), history.states.rend(),
                                       [&](const SentState& state) { return state.sequence == sequence; });
        if (sent == history.states.rend()) continue;
        history.acknowledged = true;
        history.baseline = *sent;
        // The reverse iterator's base() is the place after the found state, so that state goes
        // along with the older ones: of states 5, 7 and 9, acknowledging 7 makes it the baseline
        // and leaves 9.
        history.states.erase(history.states.begin(), sent.base());
    }
}

bool TransformBaselines::ResolveHeader(net_protocol::TransformBatchHeader& header) const {
    if (header.ackLowByte) {
        // The first number from the newest acknowledgement taken in (from 0, before the first)
        // with this low byte.
        const auto ack = static_cast<std::uint16_t>(m_NewestAck + ((header.ack - m_NewestAck) & 0xFF));
        header.ack = ack;
        header.ackLowByte = false;
    }
    if (header.sequenceLowByte) {
        // The first number past the newest batch got (0, before the first) with this low byte.
        const auto first = static_cast<std::uint16_t>(m_NewestReceived + 1);
        // With 510 the newest got, a low byte of 2 gives 511 + 3 = 514.
        header.sequence = static_cast<std::uint16_t>(first + ((header.sequence - first) & 0xFF));
        header.sequenceLowByte = false;
        if (header.sequence == 0) return false;
    }
    return true;
}

void TransformBaselines::FillSequence(net_protocol::TransformBatchHeader& header) const {
    // The whole number is filled in either way. With 100 the newest acknowledged, 355 may go as
    // its low byte and 356 goes whole.
    header.sequence = m_NextSequence;
    // The peer places the low byte from the newest batch it got, which is at least the newest
    // it acknowledged.
    header.sequenceLowByte = static_cast<std::uint16_t>(m_NextSequence - m_NewestAck) < 256;
}

bool TransformBaselines::NoteReceived(std::uint16_t sequence, std::uint32_t timeMs, std::vector<NetworkObjectId> ids) {
    if (!NoteSequence(sequence)) return false;
    std::erase_if(m_ReceivedBatches, [&](const ReceivedBatchRecord& received) { return received.sequence == sequence; });
    m_ReceivedBatches.push_back({sequence, timeMs, std::move(ids)});
    while (m_ReceivedBatches.size() > kHistory) m_ReceivedBatches.pop_front();
    return true;
}

std::optional<net_protocol::SharedBatch> TransformBaselines::ReceivedBatch(std::uint16_t sequence) const {
    for (const ReceivedBatchRecord& received : m_ReceivedBatches) {
        if (received.sequence == sequence) return net_protocol::SharedBatch{received.timeMs, received.ids};
    }
    return std::nullopt;
}

bool TransformBaselines::NoteSequence(std::uint16_t sequence) {
    if (sequence == 0) return false;
    // Bit i of m_ReceivedBits stands for the number i + 1 before the newest. With 10 the newest
    // and bit 0 set for 9, a 12 moves the bits to 0b110: 10 and 9 got, 11 missing. Should 11 then
    // come, it sets bit 0; a second 11 is refused.
    if (!m_AnyReceived || Later(sequence, m_NewestReceived)) {
        const auto shift = static_cast<std::uint16_t>(sequence - m_NewestReceived);
        if (!m_AnyReceived || shift > 16) {
            m_ReceivedBits = 0;
        } else {
            // The former newest becomes bit shift - 1.
            m_ReceivedBits = static_cast<std::uint16_t>(((m_ReceivedBits << 1) | 1u) << (shift - 1));
        }
        m_AnyReceived = true;
        m_NewestReceived = sequence;
    } else {
        const auto back = static_cast<std::uint16_t>(m_NewestReceived - sequence);
        if (back == 0 || back > 16 || (m_ReceivedBits & (1u << (back - 1))) != 0) return false;
        m_ReceivedBits |= static_cast<std::uint16_t>(1u << (back - 1));
    }
    m_AckDue = true;
    return true;
}

// The result points into the kept states, so use it before RecordReceived, which may drop that
// very state.
const net_protocol::TransformEntry* TransformBaselines::Received(NetworkObjectId id, std::uint16_t sequence) const {
    const auto found = m_Received.find(id);
    if (found == m_Received.end()) return nullptr;
    for (const ReceivedState& received : found->second) {
        if (received.sequence == sequence) return &received.state;
    }
    return nullptr;
}

void TransformBaselines::RecordReceived(std::uint16_t sequence, const net_protocol::TransformEntry& state) {
    std::deque<ReceivedState>& states = m_Received[state.networkObjectId];
    // A sequence number come round again replaces the state it stood for.
    std::erase_if(states, [&](const ReceivedState& received) { return received.sequence == sequence; });
    // This keeps a listed object's states from being empty, which PruneReceived needs when it
    // reads the last one.
    states.push_back({sequence, state});
    while (states.size() > kHistory) states.pop_front();
}

// Clears the due mark even if the header is then not sent, so TransformSync::Send reads AckDue
// before it fills one. Once something has come, the first acknowledgement goes whole, the next 15
// as low bytes and the 17th whole again; before that, 0 goes whole and is not counted.
void TransformBaselines::FillAck(net_protocol::TransformBatchHeader& header) {
    header.ack = m_AnyReceived ? m_NewestReceived : 0;
    header.ackBits = m_AnyReceived ? m_ReceivedBits : 0;
    header.ackLowByte = m_AnyReceived && m_AcksFilled++ % kWholeAckEvery != 0;
    m_AckDue = false;
}

}  // namespace arena
