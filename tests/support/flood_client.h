#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/net/net_ids.h"
#include "tests/support/game_peer.h"

namespace arena::test_support {

// What a flooding peer does: puts one message of the game's wire format on its link to the
// server again and again, as fast as its ENet host takes them, behind the runtime's back.
class FloodClient {
public:
    explicit FloodClient(GamePeer& peer) : m_Peer(peer) {}

    void Repeat(const std::vector<std::uint8_t>& message, std::uint8_t channel, int count) const;

    // The bytes of a remote call and of a transform batch of one entry, by the game's encoders.
    static std::vector<std::uint8_t> Call(std::uint32_t messageId, NetworkObjectId object,
                                          std::span<const std::uint8_t> payload);
    static std::vector<std::uint8_t> Transform(NetworkObjectId object, const glm::vec3& position);

private:
    GamePeer& m_Peer;
};

}  // namespace arena::test_support
