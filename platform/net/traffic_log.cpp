/*
 * Tallies the runtime's traffic and writes the log lines of its drops. CountSent files a message
 * under the slot SlotOf makes of its first byte, and SentBreakdown names that slot through
 * KindOfSlot, so the two mappings must change together. Drops are counted whatever the log level,
 * which at most decides whether a line is written.
 */
#include "platform/net/traffic_log.h"

#include <algorithm>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/remote_call_table.h"

namespace arena {

namespace {
constexpr const char* kOwnershipError = "Only the owner can invoke a ServerRpc that requires ownership!";

// Drops are caused by what peers send, so their lines are rate limited: one key per kind of
// message and reason, the numbers in the reason left out so a peer cannot mint keys.
std::string DropKey(net_protocol::MessageKind kind, const std::string& reason) {
    std::string key = std::string("Dropped ") + net_protocol::KindName(kind) + ": ";
    for (const char c : reason) {
        // A reason can hold an object id: without its digits, refusals for objects 17 and 18 share
        // one key, while the logged line keeps the number.
        if (c < '0' || c > '9') key += c;
    }
    return key;
}
}  // namespace

Log& TrafficLog::GetLog() const { return m_Runtime.GetEngine().GetLog(); }

// Lower levels log more: a line is due when the runtime's level is at or below the line's own.
bool TrafficLog::LogsAtNormal() const { return m_Runtime.logLevel <= NetworkLogLevel::Normal; }

bool TrafficLog::LogsAtDeveloper() const { return m_Runtime.logLevel <= NetworkLogLevel::Developer; }

void TrafficLog::Drop(const std::string& from, net_protocol::MessageKind kind, const std::string& reason) {
    ++m_Stats.droppedMessages;
    if (m_Runtime.logLevel <= NetworkLogLevel::Error) {
        GetLog().ErrorLimited(DropKey(kind, reason), "Dropped a " + std::string(net_protocol::KindName(kind)) + " from " +
                                                         from + ": " + reason);
    }
}

void TrafficLog::DropUnknownKind(const std::string& from) {
    ++m_Stats.droppedMessages;
    GetLog().ErrorLimited("Dropped unknown kind", "Dropped a message of unknown kind from " + from);
}

// A batch counts as one dropped message however many entries it held, and no line is written.
void TrafficLog::DropEarlyTransforms() {
    ++m_Stats.droppedMessages;
    ++m_Stats.earlyTransformBatches;
}

// These drops share one key and so one rate limit. OwnershipError writes the same text but counts
// nothing.
void TrafficLog::DropForOwnership() {
    ++m_Stats.droppedMessages;
    if (LogsAtNormal()) GetLog().ErrorLimited(kOwnershipError, kOwnershipError);
}

namespace {

// Coded calls, whose kind bytes run past the slots, share the slot after the last other kind.
constexpr std::size_t kCodedCallSlot = static_cast<std::size_t>(net_protocol::MessageKind::DespawnKeeping) + 1;

std::size_t SlotOf(std::uint8_t kindByte) {
    net_protocol::MessageKind kind = net_protocol::MessageKind::Bundle;
    // Coded calls use many kind bytes, so KindOf has to tell them. The clamp keeps any other byte
    // inside the arrays.
    if (net_protocol::KindOf(kindByte, kind) && kind == net_protocol::MessageKind::CodedCall) return kCodedCallSlot;
    return std::min<std::size_t>(kindByte, NetworkStats::kKindSlots - 1);
}

net_protocol::MessageKind KindOfSlot(std::size_t slot) {
    return slot == kCodedCallSlot ? net_protocol::MessageKind::CodedCall : static_cast<net_protocol::MessageKind>(slot);
}

}  // namespace

void TrafficLog::CountSent(std::span<const std::uint8_t> message) {
    if (message.empty()) return;
    const std::size_t slot = SlotOf(message[0]);
    ++m_Stats.messagesSentByKind[slot];
    m_Stats.bytesSentByKind[slot] += message.size();
}

std::string TrafficLog::SentBreakdown() const {
    std::ostringstream text;
    const char* separator = "";
    for (std::size_t slot = 0; slot < NetworkStats::kKindSlots; ++slot) {
        if (m_Stats.messagesSentByKind[slot] == 0) continue;
        text << separator << net_protocol::KindName(KindOfSlot(slot)) << ' '
             << m_Stats.messagesSentByKind[slot] << " / " << m_Stats.bytesSentByKind[slot] << " B";
        // Set once a kind is written, so skipped slots leave no stray comma.
        separator = ", ";
    }
    return text.str();
}

void TrafficLog::CountCall(std::uint32_t messageId, std::size_t size) {
    // An id's first call creates its pair at zero, so an id listed by CallBreakdown has been sent
    // at least once.
    auto& [calls, bytes] = m_Calls[messageId];
    ++calls;
    bytes += size;
}

std::string TrafficLog::CallBreakdown() const {
    const RemoteCallTable& table = m_Runtime.GetEngine().PerEngine<RemoteCallTable>();
    std::ostringstream text;
    const char* separator = "";
    for (const auto& [messageId, counts] : m_Calls) {
        text << separator << table.Describe(messageId) << ' ' << counts.first << " / " << counts.second << " B";
        separator = ", ";
    }
    return text.str();
}

void TrafficLog::OwnershipError() const {
    if (LogsAtNormal()) GetLog().Error(kOwnershipError);
}

}  // namespace arena
