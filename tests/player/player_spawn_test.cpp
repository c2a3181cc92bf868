/*
 * Follows characters from their network spawn to their place in the arena and to the controls they
 * are handed. The cases differ in when a character meets the match controller: it waited in the
 * lobby, joined a running match, lived through a scene reload, or started in the same frame.
 * Progress is read from counted log lines, from component references and from positions. Peers
 * that talk to each other are stepped together until a condition holds, because names, spawns and
 * positions take frames to arrive.
 */
#include <gtest/gtest.h>

#include "player_test_harness.h"

namespace arena {
namespace {

using player_testing::kFirstSpawnPoint;
using player_testing::kSecondSpawnPoint;
using player_testing::PlayerPeer;
using player_testing::StartHostWith;
using player_testing::StepUntil;

// Leaves the height out, so a comparison with a spawn point looks at x and z only.
glm::vec2 Ground(const PlayerMove& player) {
    const glm::vec3 at = player.GetTransform().Position();
    return {at.x, at.z};
}

TEST(PlayerSpawnTest, TheServerNamesClientTwelvesCharacterOnceAndEveryPeerShowsIt) {
    PlayerPeer host;
    PlayerPeer visitor;
    PlayerPeer twelfth;
    ASSERT_TRUE(host.runtime->StartHost());
    const std::uint16_t port = host.transport->BoundPort();
    // Clients 1 to 11 come and go, so the next one gets id 12.
    visitor.transport->SetConnectionData("127.0.0.1", port);
    // One peer plays all eleven visitors. Each round waits for the character of id i + 1, so the
    // last round, i = 10, waits for 11. It then waits until the host counts only itself, so that
    // the next connection begins after the old one is gone.
    for (int i = 0; i < 11; ++i) {
        ASSERT_TRUE(visitor.runtime->StartClient());
        ASSERT_TRUE(StepUntil({&host, &visitor}, [&] { return visitor.Character(i + 1) != nullptr; }));
        visitor.runtime->Shutdown();
        ASSERT_TRUE(StepUntil({&host, &visitor}, [&] { return host.runtime->ConnectedClientCount() == 1; }));
    }
    twelfth.transport->SetConnectionData("127.0.0.1", port);
    ASSERT_TRUE(twelfth.runtime->StartClient());
    // The name is a replicated value, so the wait covers its arrival as well as the spawn of both
    // characters.
    ASSERT_TRUE(StepUntil({&host, &twelfth}, [&] {
        const PlayerMove* own = twelfth.Character(12);
        const PlayerMove* hosts = twelfth.Character(0);
        return own != nullptr && hosts != nullptr && own->HasStarted() && !own->PlayerName.Value().Empty();
    }));

    EXPECT_EQ(host.Character(12)->PlayerName.Value().ToString(), "Player 12");
    EXPECT_EQ(twelfth.Character(12)->PlayerName.Value().ToString(), "Player 12");
    EXPECT_EQ(twelfth.Character(0)->PlayerName.Value().ToString(), "Player 0");
    EXPECT_TRUE(twelfth.Character(12)->IsOwner());
    EXPECT_FALSE(twelfth.Character(0)->IsOwner());

    // This peer holds two characters, its own and the host's, so each per-character line is
    // counted twice and the owner's line once.
    EXPECT_EQ(twelfth.Lines("player move OnNetworkSpawn,is server:False"), 2);
    EXPECT_EQ(twelfth.Lines("owner Client id:12"), 1);
    // The host saw its own character and those of clients 1 to 12 spawn: 1 + 12 = 13.
    EXPECT_EQ(host.Lines("player move OnNetworkSpawn,is server:True"), 13);
    EXPECT_EQ(twelfth.Lines("player move Awake"), 2);
    EXPECT_EQ(twelfth.Lines("player move Start"), 2);
    // No match controller in the lobby: both characters wait for one.
    EXPECT_EQ(twelfth.Lines("gamemanager singleton false"), 2);
    EXPECT_EQ(twelfth.Lines("on game start "), 0);
    EXPECT_EQ(host.Errors() + twelfth.Errors(), 0);
}

// A host and one remote client in the lobby, each with both characters.
class PlayerMatchTest : public ::testing::Test {
protected:
    // Waits for four started copies, two on each peer. The tests rely on every character having
    // run its start in the lobby, where there is no controller to find.
    void SetUp() override {
        ASSERT_TRUE(StartHostWith(host, {&client}));
        ASSERT_TRUE(Settle([&] {
            for (PlayerPeer* peer : {&host, &client}) {
                for (ClientId owner : {ClientId{0}, ClientId{1}}) {
                    if (peer->Character(owner) == nullptr || !peer->Character(owner)->HasStarted()) return false;
                }
            }
            return true;
        }));
    }

    bool Settle(const std::function<bool()>& condition) { return StepUntil({&host, &client}, condition); }

    // The host's load takes the client along. Both controllers must have started before the tests
    // look at controls, since their start is what hands them over.
    void EnterArena() {
        host.runtime->LoadSceneForAll("Arena");
        ASSERT_TRUE(Settle([&] {
            return host.Match() != nullptr && client.Match() != nullptr && host.Match()->HasStarted() &&
                   client.Match()->HasStarted();
        }));
    }

    // Members are destroyed in reverse order, so the client goes away before the host it is
    // connected to.
    PlayerPeer host;
    PlayerPeer client;
};

TEST_F(PlayerMatchTest, TheControllerHandsOverTheControlsAndTheServerPlacesEachCharacter) {
    EXPECT_EQ(client.Lines("gamemanager singleton false"), 2);
    EXPECT_EQ(client.Character(1)->joystick.Get(), nullptr);
    EnterArena();

    PlayerMove& own = *client.Character(1);
    // The references must point at the controls of the client's own scene, so addresses are
    // compared and not just tested for null.
    EXPECT_EQ(own.joystick.Get(), &client.Stick());
    EXPECT_EQ(own.joyButton.Get(), &client.FireButton());
    EXPECT_EQ(own.pickButton.Get(), &client.PickButton());
    EXPECT_NE(own.m_CharacterController.Get(), nullptr);
    // Only the owner takes the controls; the host's copy of the client's character has none.
    EXPECT_EQ(client.Character(0)->joystick.Get(), nullptr);
    EXPECT_EQ(host.Character(1)->joystick.Get(), nullptr);
    EXPECT_EQ(host.Character(0)->joystick.Get(), &host.Stick());

    // Each character starts once; the server hands out the points from the end of the list.
    ASSERT_TRUE(Settle([&] {
        // Each character is looked at on the peer that does not own it, so the wait ends only when
        // both positions have crossed the network. Character 0 takes the last list entry, (2, 0,
        // 3), and character 1 the one before it, (-2, 0, 3).
        return glm::distance(Ground(*host.Character(1)), glm::vec2(kSecondSpawnPoint.x, kSecondSpawnPoint.z)) < 0.01f &&
               glm::distance(Ground(*client.Character(0)), glm::vec2(kFirstSpawnPoint.x, kFirstSpawnPoint.z)) < 0.01f;
    }));
    EXPECT_LT(glm::distance(Ground(own), glm::vec2(kSecondSpawnPoint.x, kSecondSpawnPoint.z)), 0.01f);
    EXPECT_LT(glm::distance(Ground(*host.Character(0)), glm::vec2(kFirstSpawnPoint.x, kFirstSpawnPoint.z)), 0.01f);
    // Two characters on each peer with one game start apiece. A count of four would mean that they
    // were placed twice.
    EXPECT_EQ(host.Lines("on game start "), 2);
    EXPECT_EQ(client.Lines("on game start "), 2);
    EXPECT_EQ(client.Lines("Player move:SubscribeToDelegatesAndUpdateValues"), 2);
    EXPECT_EQ(host.Errors() + client.Errors(), 0);
}

TEST_F(PlayerMatchTest, ALateJoinerIsPlacedAtTheNextSpawnPoint) {
    EnterArena();
    PlayerPeer late;
    late.transport->SetConnectionData("127.0.0.1", host.transport->BoundPort());
    ASSERT_TRUE(late.runtime->StartClient());
    // The first two characters have used up two of the three points, so (0, 0, -3) is the one
    // left.
    const glm::vec2 third(player_testing::kThirdSpawnPoint.x, player_testing::kThirdSpawnPoint.z);
    ASSERT_TRUE(StepUntil({&host, &client, &late}, [&] {
        const PlayerMove* own = late.Character(2);
        const PlayerMove* seen = client.Character(2);
        return own != nullptr && seen != nullptr && glm::distance(Ground(*own), third) < 0.01f &&
               glm::distance(Ground(*seen), third) < 0.01f;
    }));
    // The controller was there at its start: the game-start step ran at once on every copy.
    EXPECT_EQ(late.Lines("gamemanager singleton true"), 3);
    EXPECT_EQ(late.Character(2)->joystick.Get(), &late.Stick());
    EXPECT_EQ(host.Errors() + client.Errors() + late.Errors(), 0);
}

TEST_F(PlayerMatchTest, AReloadedGameSceneHandsItsControlsAlsoToACharacterThatSpawnedInAMatch) {
    EnterArena();
    PlayerPeer late;
    late.transport->SetConnectionData("127.0.0.1", host.transport->BoundPort());
    ASSERT_TRUE(late.runtime->StartClient());
    // The late joiner must hold the first scene's stick before the reload; otherwise the check at
    // the end could not tell a new handover from the first one.
    ASSERT_TRUE(StepUntil({&host, &client, &late}, [&] {
        return late.Character(2) != nullptr && late.Character(2)->HasStarted() &&
               late.Character(2)->joystick.Get() == &late.Stick();
    }));
    const int before = host.Lines("on game start ");
    const Ref<Joystick> oldStick = MakeRef(&late.Stick());
    // These references turn null once their objects are destroyed. The old controllers already
    // exist and have started, so without waiting for them to vanish the condition below would hold
    // at once, before the reload had happened.
    const Ref<GameManager> oldMatches[] = {MakeRef(host.Match()), MakeRef(client.Match()), MakeRef(late.Match())};
    host.runtime->LoadSceneForAll("Arena");
    ASSERT_TRUE(StepUntil({&host, &client, &late}, [&] {
        for (const Ref<GameManager>& old : oldMatches) {
            if (old) return false;
        }
        return host.Match() != nullptr && host.Match()->HasStarted() && late.Match() != nullptr &&
               late.Match()->HasStarted() && client.Match() != nullptr && client.Match()->HasStarted();
    }));
    // The characters live on; the new controller's start places each of them once more, and
    // the late joiner, which never waited for a controller, still takes the new controls.
    EXPECT_EQ(host.Lines("on game start ") - before, 3);
    EXPECT_EQ(oldStick.Get(), nullptr);
    // The stick is looked up by name at each call, so this compares with the one in the reloaded
    // scene.
    EXPECT_EQ(late.Character(2)->joystick.Get(), &late.Stick());
    EXPECT_EQ(client.Character(1)->joystick.Get(), &client.Stick());
}

TEST(PlayerStartTest, ACharacterStartingBeforeItsControllerRunsTheGameStartTwiceAndIsPlacedTwice) {
    PlayerPeer host;
    ASSERT_TRUE(host.runtime->StartHost());
    // The character exists, the controller is created after it, and both start in one frame.
    host.engine->GetScenes().LoadScene("Arena");
    // A single step, so that both starts fall into the same frame; the character finds no
    // controller at its own start.
    host.Step();
    EXPECT_EQ(host.Lines("gamemanager singleton false"), 1);
    EXPECT_EQ(host.Lines("on game start "), 2);
    const PlayerMove& own = *host.Character(0);
    // Each of the two placements takes a point from the end of the list: (2, 0, 3) first, then
    // (-2, 0, 3). The character ends at the second, and one of the three points remains.
    EXPECT_LT(glm::distance(Ground(own), glm::vec2(kSecondSpawnPoint.x, kSecondSpawnPoint.z)), 0.01f);
    EXPECT_EQ(host.Match()->m_SpawnPoints.size(), 1u);
    EXPECT_EQ(own.GetTransform().Rotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

}  // namespace
}  // namespace arena
