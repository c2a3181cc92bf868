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

namespace {
// Transform batches stay below a typical path MTU, so ENet never fragments them.
constexpr std::size_t kTransformBatchLimit = 1100;
}  // namespace

void TransformSync::Track(ReplicatedObject& object) {
    if (auto* sync = object.Object().GetComponent<NetworkTransform>()) {
        m_Synced[object.NetworkObjectId()] = {&object, sync};
    }
}

NetworkTransform* TransformSync::Find(NetworkObjectId id) const {
    const auto found = m_Synced.find(id);
    return found == m_Synced.end() ? nullptr : found->second.transform;
}

double TransformSync::TickSeconds() const { return 1.0 / std::max(1.0f, m_Runtime.networkTickRate); }

void TransformSync::OnBatch(const net_protocol::TransformBatch& batch, std::optional<ClientId> sender,
                            PeerClock& clock) {
    ++m_Traffic.Counts().transformBatchesReceived;
    const double now = m_Runtime.GetEngine().GetTime().time;
    const double stateTime = clock.ToLocal(batch.sendTimeMs, now);
    const double tick = TickSeconds();
    const std::string from = sender ? "client " + std::to_string(*sender) : "the server";
    std::string problem;
    for (const net_protocol::TransformEntry& entry : batch.entries) {
        const auto found = m_Synced.find(entry.networkObjectId);
        if (found == m_Synced.end()) {
            // Transforms travel unreliably and routinely cross the despawn of their object (a
            // pooled bullet that just hit something), so this is no fault of the sender.
            ++m_Traffic.Counts().droppedMessages;
            if (m_Traffic.LogsAtDeveloper()) {
                m_Traffic.GetLog().Info("Skipped a transform from " + from + " for object " +
                                        std::to_string(entry.networkObjectId) + ", which is not spawned here");
            }
            continue;
        }
        const ReplicatedObject& object = *found->second.object;
        const bool rightful =
            sender ? object.OwnerClientId() == *sender : object.OwnerClientId() != m_Session.LocalClientId();
        if (!rightful) {
            if (problem.empty()) problem = "it does not own object " + std::to_string(entry.networkObjectId);
            continue;
        }
        NetworkTransform& sync = *found->second.transform;
        const double entryTime = stateTime - entry.ageMs / 1000.0;
        if (sender) {
            // The owner's state is a claim: a refused one changes nothing here nor on the other
            // peers, and the owner is sent back to where the server last found it plausible.
            const std::string refusal = sync.CheckOwnerEntry(entry, entryTime, now);
            if (!refusal.empty()) {
                ++m_Traffic.Counts().droppedMessages;
                m_Traffic.GetLog().WarningLimited("Refused a transform", "Refused a transform from " + from +
                                                                             " for object " +
                                                                             std::to_string(entry.networkObjectId) +
                                                                             ": " + refusal);
                sync.CorrectOwner(now);
                continue;
            }
        } else if (const std::string malformed = NetworkTransform::Malformed(entry); !malformed.empty()) {
            if (problem.empty()) problem = malformed;
            continue;
        }
        ++m_Traffic.Counts().transformEntriesReceived;
        sync.ReceiveEntry(entry, entryTime, tick);
        m_RelayRestarted = m_RelayRestarted || (m_Session.IsServer() && sync.RelayRestartPending());
    }
    if (!problem.empty()) m_Traffic.Drop(from, net_protocol::MessageKind::Transforms, problem);
}

void TransformSync::Send() {
    m_RelayRestarted = false;
    if (m_Session.IsClient() && !m_Session.IsConnectedClient()) return;
    const FrameTime& time = m_Runtime.GetEngine().GetTime();
    const double now = time.time;
    // Most states are what the last fixed step left, so that step's time is the batch's.
    const double batchTime = now - static_cast<double>(time.fixedStepFraction) * time.fixedDeltaTime;
    const ClientId local = m_Session.LocalClientId();
    struct Outgoing {
        net_protocol::TransformEntry entry;
        // The client whose own object this is; it is not sent back to it.
        std::optional<ClientId> owner;
    };
    std::vector<Outgoing> outgoing;
    for (const auto& [id, synced] : m_Synced) {
        NetworkTransform& sync = *synced.transform;
        if (synced.object->OwnerClientId() == local) {
            if (auto entry = sync.BuildOwnerEntry(now, batchTime)) outgoing.push_back({*entry, std::nullopt});
        } else if (m_Session.IsServer()) {
            if (auto entry = sync.TakeRelayEntry(now, batchTime)) {
                outgoing.push_back({*entry, synced.object->OwnerClientId()});
            }
        }
    }
    if (outgoing.empty()) return;
    const net_protocol::TransformBatchHeader header{net_protocol::BatchTimeMs(batchTime)};

    auto sendBatches = [&](ENetPeer* peer, std::optional<ClientId> receiver) {
        PayloadWriter writer;
        auto begin = [&] {
            writer = PayloadWriter();
            net_protocol::Encode(writer, header);
        };
        auto flush = [&] {
            if (writer.Size() <= net_protocol::TransformBatchHeader::kEncodedSize) return;
            m_Session.SendToPeer(peer, writer.Bytes(), net_protocol::kTransformChannel);
            ++m_Traffic.Counts().transformBatchesSent;
        };
        begin();
        for (const Outgoing& item : outgoing) {
            if (receiver && item.owner && *item.owner == *receiver) continue;
            net_protocol::EncodeEntry(writer, item.entry);
            ++m_Traffic.Counts().transformEntriesSent;
            if (writer.Size() >= kTransformBatchLimit) {
                flush();
                begin();
            }
        }
        flush();
    };
    if (m_Session.IsServer()) {
        for (auto& [id, peer] : m_Session.Peers()) {
            if (peer.state == PeerState::Synchronised) sendBatches(peer.peer, id);
        }
    } else {
        sendBatches(m_Runtime.GetTransport()->ServerPeer(), std::nullopt);
    }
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

