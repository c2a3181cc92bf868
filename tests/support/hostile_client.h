#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

#include "platform/net/net_component.h"
#include "platform/net/remote_call_id.h"
#include "tests/support/game_peer.h"

namespace arena {

class PlayerBullet;
class PlayerMove;

namespace test_support {

// A client that does not play by the rules: an ordinary client engine whose test code sends
// the game's own calls, through the real network runtime, on objects this client owns (its
// character, its projectiles) with whatever arguments the test chooses. The server sees
// nothing but well-formed messages from the rightful owner; only the claims in them are false.
class HostileClient {
public:
    explicit HostileClient(GamePeer& peer) : m_Peer(peer) {}

    // This client's own character, or null before it has spawned here.
    PlayerMove* Character() const;
    // The projectile this client owns that is spawned here now, or null.
    PlayerBullet* Projectile() const;

    // Sends a call of the game on one of this client's objects, with these arguments.
    template <class... Args>
    void Send(const NetComponent& own, const RemoteCallId& call, const Args&... args) const {
        own.SendServerRpc(call.id, args...);
    }
    // A fire request of its own choosing.
    void Fire(const glm::vec3& pos, const glm::vec3& rota, std::int32_t type) const;
    // Holds its projectile where it is: the owner flies it, so the server's copy stays put too.
    void HoldProjectile() const;

    GamePeer& Peer() const { return m_Peer; }

private:
    GamePeer& m_Peer;
};

}  // namespace test_support
}  // namespace arena
