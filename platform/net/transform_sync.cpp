#include "platform/net/transform_sync.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/network_transform.h"
#include "platform/net/peer_clock.h"
#include "platform/net/replicated_object.h"
#include "platform/net/session_manager.h"
#include "platform/net/traffic_log.h"
#include "platform/net/udp_transport.h"

namespace arena {

void TransformSync::Track(ReplicatedObject& object) {
    if (auto* sync = object.Object().GetComponent<NetworkTransform>()) {
        const NetworkObjectId id = object.NetworkObjectId();
        const auto place = std::lower_bound(m_Synced.begin(), m_Synced.end(), id,
                                            [](const auto& synced, NetworkObjectId wanted) { return synced.first < wanted; });
        if (place != m_Synced.end() && place->first == id) {
            place->second = Synced{&object, sync, {}, 0};
        } else {
            m_Synced.insert(place, {id, Synced{&object, sync, {}, 0}});
        }
        // A spawn starts over; what a peer got of the object before it came may still be a baseline.
        for (auto& [peer, link] : m_Links) link.ForgetSent(object.NetworkObjectId());
    }
}

void TransformSync::Untrack(NetworkObjectId id) {
    const auto place = std::lower_bound(m_Synced.begin(), m_Synced.end(), id,
                                        [](const auto& synced, NetworkObjectId wanted) { return synced.first < wanted; });
    if (place != m_Synced.end() && place->first == id) m_Synced.erase(place);
    for (auto& [peer, link] : m_Links) link.Forget(id);
}

const TransformSync::Synced* TransformSync::FindSynced(NetworkObjectId id) const {
    const auto place = std::lower_bound(m_Synced.begin(), m_Synced.end(), id,
                                        [](const auto& synced, NetworkObjectId wanted) { return synced.first < wanted; });
    return place != m_Synced.end() && place->first == id ? &place->second : nullptr;
}

NetworkTransform* TransformSync::Find(NetworkObjectId id) const {
    const Synced* found = FindSynced(id);
    return found == nullptr ? nullptr : found->transform;
}

double TransformSync::TickSeconds() const { return 1.0 / std::max(1.0f, m_Runtime.networkTickRate); }

void TransformSync::OnBatch(net_protocol::TransformBatch& batch, std::optional<ClientId> sender, PeerClock& clock) {
    ++m_Traffic.Counts().transformBatchesReceived;
    TransformBaselines& link = m_Links[sender.value_or(kServerClientId)];
    if (!link.ResolveHeader(batch.header)) {
        // A low byte of a sequence number with no batch got to place it after.
        ++m_Traffic.Counts().droppedMessages;
        return;
    }
    link.OnAck(batch.header.ack, batch.header.ackBits);
    if (batch.entries.empty()) return;
    const std::uint16_t sequence = batch.header.sequence;
    const std::string from = sender ? "client " + std::to_string(*sender) : "the server";
    std::optional<net_protocol::SharedBatch> shared;
    if (batch.header.baselineOffset != 0) {
        shared = link.ReceivedBatch(static_cast<std::uint16_t>(sequence - batch.header.baselineOffset));
        if (!shared) {
            // Its times and objects count from a batch this peer never got or no longer holds.
            m_Traffic.Counts().droppedMessages += batch.entries.size();
            m_Traffic.GetLog().WarningLimited("Dropped transform changes against unknown states",
                                              "Dropped " + std::to_string(batch.entries.size()) +
                                                  " transform changes from " + from + " timed from a batch this peer does not hold");
            return;
        }
    }
    if (!net_protocol::Resolve(batch, shared ? &*shared : nullptr)) {
        m_Traffic.Drop(from, net_protocol::MessageKind::Transforms, "an entry names an object past its shared baseline's batch");
        return;
    }
    std::vector<NetworkObjectId> ids;
    ids.reserve(batch.entries.size());
    for (const net_protocol::TransformDelta& delta : batch.entries) ids.push_back(delta.networkObjectId);
    if (!link.NoteReceived(sequence, batch.header.sendTimeMs, std::move(ids))) {
        // A duplicate, or so late that later states have long been played.
        ++m_Traffic.Counts().droppedMessages;
        return;
    }
    const double now = m_Runtime.GetEngine().GetTime().time;
    const double stateTime = clock.ToLocal(batch.header.sendTimeMs, now);
    const double tick = TickSeconds();
    std::string problem;
    std::size_t unresolved = 0;
    for (const net_protocol::TransformDelta& delta : batch.entries) {
        const NetworkObjectId id = delta.networkObjectId;
        const Synced* found = FindSynced(id);
        const ReplicatedObject* object = found == nullptr ? nullptr : found->object;
        // The server keeps states only of what the client owns, so a client cannot make it hold more.
        const bool keep = !sender || (object != nullptr && object->OwnerClientId() == *sender);
        net_protocol::TransformEntry entry;
        if (keep) {
            const net_protocol::TransformEntry* baseline = nullptr;
            if ((delta.flags & net_protocol::TransformDelta::kHasBaseline) != 0) {
                baseline = link.Received(id, static_cast<std::uint16_t>(sequence - delta.baselineOffset));
                if (baseline == nullptr) {
                    ++unresolved;
                    continue;
                }
            }
            // A keyframe's scale is coded against the object's as built. One not spawned here yet
            // takes 1; its copy keeps the scale its spawn gives it until a state carries one.
            const glm::vec3 builtScale = object != nullptr ? object->BuiltScale() : glm::vec3(1.0f);
            if (!net_protocol::ApplyDelta(delta, baseline, entry, builtScale)) {
                if (problem.empty()) problem = "its change for object " + std::to_string(id) + " does not fit its baseline";
                continue;
            }
            link.RecordReceived(sequence, entry);
        }
        if (object == nullptr) {
            // Transforms travel unreliably and routinely cross the despawn of their object (a
            // pooled bullet that just hit something), so this is no fault of the sender.
            ++m_Traffic.Counts().droppedMessages;
            if (m_Traffic.LogsAtDeveloper()) {
                m_Traffic.GetLog().Info("Skipped a transform from " + from + " for object " + std::to_string(id) +
                                        ", which is not spawned here");
            }
            continue;
        }
        const bool rightful = sender ? keep : object->OwnerClientId() != m_Session.LocalClientId();
        if (!rightful) {
            if (problem.empty()) problem = "it does not own object " + std::to_string(id);
            continue;
        }
        NetworkTransform& sync = *found->transform;
        const double entryTime = stateTime - entry.ageMs / 1000.0;
        if (sender) {
            // The owner's state is a claim: a refused one changes nothing here nor on the other
            // peers, and the owner is sent back to where the server last found it plausible.
            const std::string refusal = sync.CheckOwnerEntry(entry, entryTime, now);
            if (!refusal.empty()) {
                ++m_Traffic.Counts().droppedMessages;
                m_Traffic.GetLog().WarningLimited("Refused a transform", "Refused a transform from " + from +
                                                                             " for object " + std::to_string(id) +
                                                                             ": " + refusal);
                sync.CorrectOwner(now);
                continue;
            }
        } else if (const std::string malformed = NetworkTransform::Malformed(entry); !malformed.empty()) {
            if (problem.empty()) problem = malformed;
            continue;
        }
        ++m_Traffic.Counts().transformEntriesReceived;
        // A client carries the copies on between the server's states; the server sends a state
        // when one leaves that path.
        sync.ReceiveEntry(entry, entryTime, tick, !sender);
        m_RelayRestarted = m_RelayRestarted || (m_Session.IsServer() && sync.RelayRestartPending());
    }
    if (!sender) link.PruneReceived([&](NetworkObjectId id) { return FindSynced(id) != nullptr; });
    if (unresolved > 0) {
        m_Traffic.Counts().droppedMessages += unresolved;
        m_Traffic.GetLog().WarningLimited("Dropped transform changes against unknown states",
                                          "Dropped " + std::to_string(unresolved) + " transform changes from " + from +
                                              " against states this peer does not hold");
    }
    if (!problem.empty()) m_Traffic.Drop(from, net_protocol::MessageKind::Transforms, problem);
}

void TransformSync::PruneLinks() {
    if (m_Session.IsServer()) {
        std::erase_if(m_Links, [&](const auto& link) { return !m_Session.Peers().contains(link.first); });
    } else {
        std::erase_if(m_Links, [](const auto& link) { return link.first != kServerClientId; });
    }
}

bool TransformSync::OwnChangePending() const {
    if (!m_Session.IsConnectedClient() || m_Session.IsServer()) return false;
    const auto link = m_Links.find(kServerClientId);
    const FrameTime& time = m_Runtime.GetEngine().GetTime();
    const double batchTime = time.time - static_cast<double>(time.fixedStepFraction) * time.fixedDeltaTime;
    const ClientId local = m_Session.LocalClientId();
    for (const auto& [id, synced] : m_Synced) {
        if (synced.object->OwnerClientId() != local) continue;
        std::uint16_t offset = 0;
        const TransformBaselines::SentState* baseline = link != m_Links.end() ? link->second.Baseline(id, offset) : nullptr;
        if (baseline == nullptr ||
            !NetworkTransform::Unchanged(synced.transform->OwnerState(time.time, batchTime), {baseline->state, baseline->time})) {
            return true;
        }
    }
    return false;
}

std::size_t TransformSync::Send() {
    m_RelayRestarted = false;
    if (m_Session.IsClient() && !m_Session.IsConnectedClient()) {
        m_Links.clear();
        return 0;
    }
    PruneLinks();
    // A server nobody has joined has nobody to tell.
    if (m_Session.IsServer() && m_Session.Peers().empty()) return 0;
    std::size_t sentStates = 0;
    const FrameTime& time = m_Runtime.GetEngine().GetTime();
    const double now = time.time;
    // Most states are what the last fixed step left, so that step's time is the batch's.
    const double batchTime = now - static_cast<double>(time.fixedStepFraction) * time.fixedDeltaTime;
    const ClientId local = m_Session.LocalClientId();
    struct Outgoing {
        NetworkTransform::OutgoingState state;
        // The client whose own object this is; it is not sent back to it.
        std::optional<ClientId> owner;
        // What a keyframe's scale is coded against.
        glm::vec3 builtScale{1.0f};
    };
    std::vector<Outgoing> outgoing;
    for (auto& [id, synced] : m_Synced) {
        NetworkTransform& sync = *synced.transform;
        std::optional<Outgoing> item;
        if (synced.object->OwnerClientId() == local) {
            item = Outgoing{sync.OwnerState(now, batchTime), std::nullopt, synced.object->BuiltScale()};
        } else if (m_Session.IsServer()) {
            if (auto state = sync.RelayState(batchTime)) {
                item = Outgoing{*state, synced.object->OwnerClientId(), synced.object->BuiltScale()};
            }
        }
        if (!item) continue;
        const bool stood = net_protocol::SameState(item->state.state, synced.lastState);
        synced.stoodTicks = stood ? synced.stoodTicks + 1 : 0;
        synced.lastState = item->state.state;
        item->state.atRest = synced.stoodTicks >= kRestTicks;
        outgoing.push_back(*item);
    }
    const std::uint32_t batchTimeMs = net_protocol::BatchTimeMs(batchTime);

    auto sendBatches = [&](ENetPeer* peer, ClientId receiver, bool relays) {
        TransformBaselines& link = m_Links[receiver];
        PayloadWriter writer;
        std::vector<NetworkObjectId> ids;
        NetworkObjectId previous = kNoNetworkObject;
        TransformBaselines::Shared shared;
        auto begin = [&] {
            previous = kNoNetworkObject;
            writer = PayloadWriter();
            net_protocol::TransformBatchHeader header{batchTimeMs};
            link.FillSequence(header);
            link.FillAck(header);
            shared = link.SharedBaseline();
            header.baselineOffset = shared.offset;
            header.sharedTimeMs = shared.timeMs;
            net_protocol::Encode(writer, header);
        };
        auto flush = [&] {
            if (!ids.empty()) {
                m_Session.SendToPeer(peer, writer.Bytes(), net_protocol::kTransformChannel);
                ++m_Traffic.Counts().transformBatchesSent;
                link.CommitBatch(std::move(ids), batchTimeMs);
                ids.clear();
            }
        };
        const bool ackDue = link.AckDue();
        begin();
        for (const Outgoing& item : outgoing) {
            if (relays && item.owner && *item.owner == receiver) continue;
            const NetworkObjectId id = item.state.state.networkObjectId;
            net_protocol::TransformEntry state = item.state.state;
            state.timeMs = batchTimeMs - static_cast<std::uint32_t>(std::int32_t{state.ageMs});
            const NetworkTransform::OutgoingState current{state, item.state.time, item.state.atRest};
            if (relays) {
                // The client carries on the state it got last; one lost goes again once that is known.
                const TransformBaselines::SentState* shown = link.Shown(id);
                const float tolerance = item.owner ? NetworkTransform::kRelayedPathTolerance : NetworkTransform::kPathTolerance;
                if (shown != nullptr && NetworkTransform::CarriedOn(current, {shown->state, shown->time}, tolerance)) continue;
            }
            std::uint16_t offset = 0;
            const TransformBaselines::SentState* baseline = link.Baseline(id, offset);
            if (!relays && baseline != nullptr && NetworkTransform::Unchanged(current, {baseline->state, baseline->time})) {
                continue;
            }
            if (baseline != nullptr) {
                // A rotation a step from the predicted one is a steady turn's rounding, and one a
                // step from the baseline's is its flicker: either goes as that one, so the entry
                // carries what did change.
                std::int16_t predicted[3];
                std::uint32_t predictedRotation = 0;
                net_protocol::Predict(baseline->state, state.timeMs, predicted, predictedRotation);
                if (net_protocol::NeighbouringRotations(state.rotation, predictedRotation)) {
                    state.rotation = predictedRotation;
                } else if (net_protocol::NeighbouringRotations(state.rotation, baseline->state.rotation)) {
                    state.rotation = baseline->state.rotation;
                }
            }
            const net_protocol::TransformEntry* reference = baseline != nullptr ? &baseline->state : nullptr;
            const net_protocol::TransformDelta delta = net_protocol::MakeDelta(state, reference, offset, item.builtScale);
            net_protocol::EncodeEntry(writer, delta, previous, shared.offset, shared.ids);
            previous = id;
            // Recorded as the receiver rebuilds it, with the motion it predicts the next state
            // from (what MakeDelta made always fits its baseline).
            net_protocol::ApplyDelta(delta, reference, state, item.builtScale);
            link.RecordSent(state, item.state.time);
            ids.push_back(id);
            ++sentStates;
            ++m_Traffic.Counts().transformEntriesSent;
            if (writer.Size() >= net_protocol::TransformBatch::kTargetBytes) {
                flush();
                begin();
            }
        }
        if (!ids.empty()) {
            flush();
        } else if (ackDue) {
            // Nothing to send but an acknowledgement: a batch without a sequence number, which
            // is not acknowledged in turn.
            PayloadWriter ack;
            net_protocol::TransformBatchHeader header{batchTimeMs, 0};
            link.FillAck(header);
            net_protocol::Encode(ack, header);
            m_Session.SendToPeer(peer, ack.Bytes(), net_protocol::kTransformChannel);
            ++m_Traffic.Counts().transformBatchesSent;
        }
    };
    if (m_Session.IsServer()) {
        for (auto& [id, peer] : m_Session.Peers()) {
            if (peer.state == PeerState::Synchronised) sendBatches(peer.peer, id, true);
        }
    } else {
        sendBatches(m_Runtime.GetTransport()->ServerPeer(), kServerClientId, false);
    }
    return sentStates;
}

void TransformSync::Interpolate() {
    const double now = m_Runtime.GetEngine().GetTime().time;
    // Two ticks and the sender's fixed step: a state is up to a step older than its batch.
    const double delay = 2.0 * TickSeconds() + m_Runtime.GetEngine().GetTime().fixedDeltaTime;
    const ClientId local = m_Session.LocalClientId();
    for (const auto& [id, synced] : m_Synced) {
        if (synced.object->OwnerClientId() != local) synced.transform->Interpolate(now, delay);
    }
}

}  // namespace arena

