/*
 * Checks that a server sends away a client that floods it, while another client goes on playing.
 * One fixture holds a dedicated server and both clients, and one test takes the flooder through
 * several kinds of message. Each round lets the flooder in again if needed, floods, waits for the
 * disconnect and the removal of its character, and then has the other client fire a shot. The
 * rounds share the same session, so each must clear up what the last one left.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/net_protocol.h"
#include "platform/net/session_manager.h"
#include "player/player_calls.h"
#include "tests/combat/combat_peer.h"
#include "tests/support/flood_client.h"
#include "tests/support/hostile_client.h"

namespace arena {
namespace {

using combat_testing::CombatPeer;
using test_support::FloodClient;
using test_support::HostileClient;

// The size of each burst; it has to be far above what the server allows a client, so that every
// case ends in a disconnect.
constexpr int kFlood = 20000;

// A dedicated server of the game with a client playing by the rules and one that floods it.
class Flood : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test_support::StartHostWith(server, {&player, &flooderPeer}, true));
        // Being connected is not enough: both clients must see their characters, and the server
        // must have the flooder's, before a test can use them.
        ASSERT_TRUE(Until([&] {
            return player.runtime->IsConnectedClient() && flooderPeer.runtime->IsConnectedClient() &&
                   flooder.Character() != nullptr && HostileClient(player).Character() != nullptr &&
                   server.Character(flooderPeer.runtime->LocalClientId()) != nullptr;
        }));
        playerId = player.runtime->LocalClientId();
    }

    // Steps all three peers together, so the well-behaved client keeps running during a flood.
    bool Until(const std::function<bool()>& condition, double seconds = 10.0) {
        return test_support::StepUntil({&server, &player, &flooderPeer}, condition, seconds);
    }

    CombatPeer server;
    CombatPeer player;
    CombatPeer flooderPeer;
    // Wraps flooderPeer and so must be declared after it, since members are built in the order of
    // their declaration.
    HostileClient flooder{flooderPeer};
    ClientId playerId{};
};

TEST_F(Flood, AFloodingClientIsSentAwayWithItsReasonAndTheOthersPlayOn) {
    const NetworkObjectId own = flooder.Character()->NetworkObjectId();
    const std::uint8_t garbage[] = {1, 2, 3};
    const struct {
        const char* name;
        std::function<void()> flood;
    } cases[] = {
        {"fire requests",
         [&] {
             for (int i = 0; i < kFlood; ++i) flooder.Fire(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f), 1);
         }},
        {"calls that do not decode",
         [&] { FloodClient(flooderPeer).Repeat(FloodClient::Call(player_calls::kFireServerRpc, own, garbage), 0, kFlood); }},
        {"values, which only the server sends",
         [&] {
             const std::uint8_t health[] = {100, 0, 0, 0};
             FloodClient(flooderPeer).Repeat(net_protocol::ToBytes(net_protocol::ValueUpdate{own, 0, 0, health}), 0, kFlood);
         }},
        {"transforms",
         [&] { FloodClient(flooderPeer).Repeat(FloodClient::Transform(own, glm::vec3(1.0f, 0.0f, 1.0f)), 1, kFlood); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The round before ended with the flooder sent away, so it joins again here. That this
        // works also shows that it is not shut out for good.
        if (!flooderPeer.runtime->IsListening()) {
            flooderPeer.runtime->StartClient();
            ASSERT_TRUE(Until([&] { return flooder.Character() != nullptr; }));
        }
        // Noted before the flood, because the character can no longer be asked for its id once the
        // session has ended.
        const NetworkObjectId character = flooder.Character()->NetworkObjectId();
        const std::size_t linesBefore = server.log->lines.size();

        testCase.flood();
        ASSERT_TRUE(Until([&] { return !flooderPeer.runtime->IsListening(); }));
        EXPECT_EQ(flooderPeer.runtime->LastSessionEnd().cause, SessionEndCause::Flooded);
        ASSERT_TRUE(Until([&] { return server.runtime->FindSpawned(character) == nullptr; }));
        // A dedicated server has no client of its own, so the player is the only id left.
        EXPECT_EQ(server.runtime->ConnectedClientIds(), (std::vector<ClientId>{playerId}));
        // A handful of lines for the whole flood, not one a message.
        EXPECT_LT(server.log->lines.size() - linesBefore, 20u);

        // The player is still in and its shot flies.
        HostileClient playing(player);
        ASSERT_NE(playing.Character(), nullptr);
        // A shot from an earlier round may still be flying. It is removed through the server's
        // copy and waited out on the client, or the wait for the new shot would be met by the old
        // one.
        if (PlayerBullet* old = playing.Projectile()) {
            if (PlayerBullet* copy = server.CopyOf<PlayerBullet>(old->NetworkObjectId())) copy->DespawnBullet();
            ASSERT_TRUE(Until([&] { return playing.Projectile() == nullptr; }));
        }
        playing.Fire(playing.Character()->gun->transform.Position(), glm::vec3(0.0f, 180.0f, 0.0f), 1);
        ASSERT_TRUE(Until([&] { return playing.Projectile() != nullptr; }));
        EXPECT_TRUE(player.runtime->IsConnectedClient());
    }
}

}  // namespace
}  // namespace arena
