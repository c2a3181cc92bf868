#pragma once

#include <cstdint>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/net/client_rpc_params.h"
#include "platform/net/net_ids.h"
#include "platform/net/net_protocol.h"
#include "platform/net/remote_call_table.h"

namespace arena {

class NetComponent;
class NetworkRuntime;
class ReplicationManager;
class SessionManager;
class TrafficLog;

// Remote calls: sends server calls to the server and client calls to their targets, checking
// each against the engine's call table and its ownership rule, and runs the calls that arrive
// (or that a host makes to itself) on their objects.
class RemoteCallRouter {
public:
    RemoteCallRouter(NetworkRuntime& runtime, SessionManager& session, ReplicationManager& replication,
                     TrafficLog& traffic)
        : m_Runtime(runtime), m_Session(session), m_Replication(replication), m_Traffic(traffic) {}

    void SendServerRpc(const NetComponent& from, std::uint32_t messageId, std::type_index signature,
                       const std::vector<std::uint8_t>& payload);
    void SendClientRpc(const NetComponent& from, std::uint32_t messageId, std::type_index signature,
                       const std::vector<std::uint8_t>& payload, const ClientRpcParams& params);
    void Dispatch(const net_protocol::RemoteCall& call, ClientId sender, RemoteCallKind expected,
                  const std::string& from);
    // The call its code names in this engine's table, dispatched as if it had come by its id.
    void DispatchCoded(const net_protocol::CodedCall& call, ClientId sender, RemoteCallKind expected,
                       const std::string& from);

private:
    // A call as it travels: by its code when it has one, else by its id.
    static std::vector<std::uint8_t> Encoded(const net_protocol::RemoteCall& call, std::uint8_t code);
    RemoteCallTable& Table() const;
    // The registered entry of a call about to be sent, or null once it has logged why it cannot go.
    const RemoteCallTable::Entry* Outgoing(std::uint32_t messageId, RemoteCallKind kind, std::type_index signature) const;

    NetworkRuntime& m_Runtime;
    SessionManager& m_Session;
    ReplicationManager& m_Replication;
    TrafficLog& m_Traffic;
};

}  // namespace arena
