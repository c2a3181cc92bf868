#pragma once

#include <cstdint>
#include <span>

#include "platform/net/net_protocol.h"

typedef struct _ENetPeer ENetPeer;

namespace arena {

class PayloadReader;
class RemoteCallRouter;
class ReplicationManager;
class SceneSync;
class SessionManager;
class TrafficLog;
class TransformSync;
struct RemotePeer;

// Reads each arriving message's kind, checks that it came on its channel from a peer that may
// send it at this point of the session, decodes it and hands it to the part that handles it.
class MessageRouter {
public:
    MessageRouter(SessionManager& session, ReplicationManager& replication, SceneSync& scenes, RemoteCallRouter& calls,
                  TransformSync& transforms, TrafficLog& traffic)
        : m_Session(session), m_Replication(replication), m_Scenes(scenes), m_Calls(calls), m_Transforms(transforms),
          m_Traffic(traffic) {}

    // A bundle is unpacked and each message in it routed as if it had come alone.
    void Route(ENetPeer* from, std::uint8_t channel, std::span<const std::uint8_t> bytes);

private:
    void RouteOne(ENetPeer* from, std::uint8_t channel, std::span<const std::uint8_t> bytes);
    // kindByte: the message's first byte, which a coded call's code comes in.
    void FromClient(RemotePeer& sender, net_protocol::MessageKind kind, std::uint8_t kindByte, PayloadReader& reader);
    void FromServer(net_protocol::MessageKind kind, std::uint8_t kindByte, PayloadReader& reader);

    SessionManager& m_Session;
    ReplicationManager& m_Replication;
    SceneSync& m_Scenes;
    RemoteCallRouter& m_Calls;
    TransformSync& m_Transforms;
    TrafficLog& m_Traffic;
};

}  // namespace arena
