#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "platform/net/net_protocol.h"
#include "platform/net/network_stats.h"

namespace arena {

class Log;
class NetworkRuntime;

// The runtime's counts of its traffic and the log lines of what it throws away, at the
// runtime's log level.
class TrafficLog {
public:
    explicit TrafficLog(NetworkRuntime& runtime) : m_Runtime(runtime) {}

    NetworkStats& Counts() { return m_Stats; }
    const NetworkStats& Counts() const { return m_Stats; }

    void Drop(const std::string& from, net_protocol::MessageKind kind, const std::string& reason);
    void DropUnknownKind(const std::string& from);
    void DropEarlyTransforms();
    // A message broke an ownership rule: counted, and the documented line written.
    void DropForOwnership();
    void OwnershipError() const;
    // Counts a message handed to the transport by its kind.
    void CountSent(std::span<const std::uint8_t> message);
    // Counts a remote call of size bytes handed to the transport for one peer.
    void CountCall(std::uint32_t messageId, std::size_t size);
    // What was sent by kind, for developers: "spawn 12 / 3400 B, ..." for every kind sent.
    std::string SentBreakdown() const;
    // The remote calls sent by id, the same way.
    std::string CallBreakdown() const;
    bool LogsAtNormal() const;
    bool LogsAtDeveloper() const;
    Log& GetLog() const;

private:
    NetworkRuntime& m_Runtime;
    NetworkStats m_Stats;
    // Message id -> calls and bytes sent.
    std::map<std::uint32_t, std::pair<std::uint64_t, std::uint64_t>> m_Calls;
};

}  // namespace arena
