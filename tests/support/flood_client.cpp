/*
 * Puts ready-made messages straight on the client's ENet link to the server, and builds such
 * messages with the game's own encoders. Repeat does nothing while there is no server peer.
 */
#include "tests/support/flood_client.h"

#include <enet/enet.h>

#include "platform/net/net_protocol.h"

namespace arena::test_support {

void FloodClient::Repeat(const std::vector<std::uint8_t>& message, std::uint8_t channel, int count) const {
    ENetPeer* server = m_Peer.transport->ServerPeer();
    if (server == nullptr) return;
    const enet_uint32 flags = channel == net_protocol::kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0;
    for (int sent = 0; sent < count; ++sent) {
        // ENet copies the bytes into the packet, so one message serves every round.
        ENetPacket* packet = enet_packet_create(message.data(), message.size(), flags);
        // A successful send hands the packet to ENet, which frees it later; after a failed one it
        // is still ours to destroy.
        if (enet_peer_send(server, channel, packet) != 0) enet_packet_destroy(packet);
    }
}

std::vector<std::uint8_t> FloodClient::Call(std::uint32_t messageId, NetworkObjectId object,
                                            std::span<const std::uint8_t> payload) {
    return net_protocol::ToBytes(net_protocol::RemoteCall{messageId, object, payload});
}

std::vector<std::uint8_t> FloodClient::Transform(NetworkObjectId object, const glm::vec3& position) {
    net_protocol::TransformEntry entry;
    entry.networkObjectId = object;
    entry.flags = net_protocol::TransformEntry::kFullPosition;
    entry.fullPosition = position;
    // The entry is encoded against no baseline, so it carries the full position.
    return net_protocol::ToBytes(net_protocol::TransformBatch{{0, 1}, {net_protocol::MakeDelta(entry, nullptr, 0)}});
}

}  // namespace arena::test_support
