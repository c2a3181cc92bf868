/*
 * Covers the way of a shot: a pressed button makes the owning character send a fire request, the
 * server spawns the projectile, and the shooter keeps a reference to it that holds back the next
 * shot until it has gone back. The tests with a lone host record each request on its way into the
 * server's handler, so they can tell a press that waited from one that fired. Those with two or
 * more peers check what crosses the network: who owns the shot, who hears it and which copies show
 * the firing state.
 */
#include <gtest/gtest.h>

#include "combat/player_bullet.h"
#include "platform/audio/sound_source.h"
#include "platform/render/animator.h"
#include "player_test_harness.h"

namespace arena {
namespace {

using player_testing::kMissileTemplate;
using player_testing::kShotTemplate;
using player_testing::PlayerPeer;
using player_testing::StepAll;
using player_testing::StepUntil;

// A host alone in the arena with the networked pool of the two test projectiles.
class HostWeaponsTest : public ::testing::Test {
protected:
    void SetUp() override {
        player = host.HostAloneInArena();
        ASSERT_NE(player, nullptr);
        ASSERT_NE(NetworkObjectPool::Singleton(*host.engine), nullptr);
        // Turn the character a little, so the heading shows in the shots.
        player->GetTransform().SetEulerAngles(glm::vec3(0.0f, 30.0f, 0.0f));
        // Count the server's handling of fire requests.
        host.engine->PerEngine<RemoteCallTable>().ReplaceServerRpc<PlayerMove, glm::vec3, glm::vec3, std::int32_t>(
            player_calls::kFireServerRpc, true,
            [this](PlayerMove& self, const glm::vec3& pos, const glm::vec3& rota, std::int32_t type) {
                requests.push_back(type);
                self.FireServerRpc(pos, rota, type);
            });
    }

    // Null as long as the character has not fired.
    SceneObject* LastShot() const { return player->m_MyBullet.Get(); }
    // The projectile goes back to the pool, as a hit or its end does.
    void ReturnLastShot() {
        LastShot()->GetComponent<ReplicatedObject>()->Despawn(true);
        // The character notices the return during this step. If the button is still held, the next
        // shot goes off in the same step.
        host.Step();
    }
    // One step is enough on a host, where the request is handled without a trip over the network.
    // The button is left pressed: the character clears it when it fires, and it stays down when it
    // cannot.
    void PressFire() {
        host.FireButton().pressed = true;
        host.Step();
    }
    void LetSoundsEnd() {
        // Fifty frames let a sound run out, so that a playing source after the next shot belongs
        // to that shot.
        for (int i = 0; i < 50; ++i) host.Step();
    }

    PlayerPeer host;
    PlayerMove* player = nullptr;
    // The types in the order the server received them: 1 for a bullet, 2 for a missile.
    std::vector<std::int32_t> requests;
};

TEST_F(HostWeaponsTest, AProjectileReportedToTheShooterHoldsTheNextShot) {
    Shooter* shooter = player->Object().GetComponent<Shooter>();
    // The character is itself the Shooter, so the lookup through the base class must return the
    // same object.
    ASSERT_EQ(shooter, static_cast<Shooter*>(player));
    SceneObject& projectile = host.engine->CreateObject("Projectile");
    shooter->ProjectileSpawned(projectile);
    EXPECT_EQ(LastShot(), &projectile);
    PressFire();
    EXPECT_TRUE(requests.empty()) << "the reported projectile is still in flight";
    // An inactive projectile counts as returned. The button is still down from before, so the next
    // step fires without a new press.
    projectile.SetActive(false);
    host.Step();
    EXPECT_EQ(requests, std::vector<std::int32_t>{1});
    EXPECT_NE(LastShot(), &projectile);
}

TEST_F(HostWeaponsTest, AShotStartsAtTheMuzzleWithTheHeadingAndWaitsForTheLastOneToGoBack) {
    PressFire();
    ASSERT_EQ(requests, std::vector<std::int32_t>{1});
    SceneObject* shot = LastShot();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->name, std::string(kShotTemplate) + "(Clone)");
    ReplicatedObject& network = *shot->GetComponent<ReplicatedObject>();
    EXPECT_TRUE(network.IsSpawned());
    EXPECT_EQ(network.OwnerClientId(), ClientId{0});
    EXPECT_TRUE(network.destroyWithScene);
    EXPECT_LT(glm::distance(shot->transform.Position(), player->gun->transform.Position()), 1e-4f);
    EXPECT_NEAR(shot->transform.EulerAngles().y, 30.0f, 1e-3f);
    // Shows that the muzzle is away from the character's origin; otherwise the check against the
    // gun would also pass for a shot that starts at the feet.
    EXPECT_GT(glm::distance(shot->transform.Position(), player->GetTransform().Position()), 0.5f);
    EXPECT_EQ(player->animator->CurrentState(), "fire");
    EXPECT_FALSE(host.FireButton().pressed);

    // Held while the shot flies: the press waits, and goes off once the shot is back.
    host.FireButton().pressed = true;
    // Five frames with the button down must add no request: the wait happens at the shooter,
    // before anything is sent.
    for (int i = 0; i < 5; ++i) host.Step();
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(host.FireButton().pressed);
    ReturnLastShot();
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_FALSE(host.FireButton().pressed);

    // Released before the shot is back: no shot.
    host.FireButton().pressed = true;
    host.Step();
    host.FireButton().pressed = false;
    ReturnLastShot();
    for (int i = 0; i < 5; ++i) host.Step();
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(HostWeaponsTest, TwoMissilesInStockFireMissileMissileBulletAndOnlyTheBulletSounds) {
    // The stock decides the type of each request: at 2 and at 1 a missile goes out and the stock
    // drops, at 0 a bullet follows. The requests are therefore 2, 2, 1.
    player->_missileNum = 2;
    // The server fires only missiles it saw the character collect.
    player->m_MissilesGranted = 2;
    std::vector<std::string> fired;
    std::vector<bool> sounded;
    for (int i = 0; i < 3; ++i) {
        PressFire();
        fired.push_back(LastShot()->name);
        // Read before the sounds are left to end. The clip is compared as well, so another sound
        // on the same source does not count as the shot's.
        sounded.push_back(player->fireAudio->IsPlaying() && player->fireAudio->clip == player->_fire);
        LetSoundsEnd();
        ReturnLastShot();
    }
    const std::string missile = std::string(kMissileTemplate) + "(Clone)";
    const std::string bullet = std::string(kShotTemplate) + "(Clone)";
    EXPECT_EQ(fired, (std::vector<std::string>{missile, missile, bullet}));
    EXPECT_EQ(sounded, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(requests, (std::vector<std::int32_t>{2, 2, 1}));
    EXPECT_EQ(player->_missileNum, 0);
}

TEST_F(HostWeaponsTest, ADeadCharacterCannotFireAndThePressWaitsUntilItLives) {
    player->TakeDamage(10);
    // Cleared so that the missing health alone holds the shot back, and not the end of the game.
    player->_isGameOver = false;
    PressFire();
    host.Step();
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(host.FireButton().pressed);
    // The press from before is still waiting, so health is all that is needed for the shot to go
    // off.
    player->Health.SetValue(2);
    host.Step();
    EXPECT_EQ(requests, std::vector<std::int32_t>{1});
}

TEST_F(HostWeaponsTest, TheFirePitchSpreadsAroundTheTemplatesPitch) {
    EXPECT_FLOAT_EQ(player->m_OriginalPitch, 1.0f);
    EXPECT_FLOAT_EQ(player->m_PitchRange, 0.1f);
    // Both start outside the possible range, so the first shot replaces them.
    float lowest = 2.0f;
    float highest = 0.0f;
    for (int i = 0; i < 20; ++i) {
        PressFire();
        lowest = std::min(lowest, player->fireAudio->pitch);
        highest = std::max(highest, player->fireAudio->pitch);
        ReturnLastShot();
    }
    EXPECT_GE(lowest, 0.9f);
    EXPECT_LE(highest, 1.1f);
    // With 1.0 and a range of 0.1 the pitch lies between 0.9 and 1.1. Differing extremes over
    // twenty shots show that it is drawn anew and not fixed.
    EXPECT_LT(lowest, highest);
    // Without a range nothing is left to spread, so the pitch must be the original one.
    player->m_PitchRange = 0.0f;
    PressFire();
    EXPECT_FLOAT_EQ(player->fireAudio->pitch, 1.0f);
}

TEST_F(HostWeaponsTest, ARequestOfAnUnknownProjectileTypeSpawnsNothingAndLogsOneLine) {
    const std::size_t spawned = host.runtime->SpawnedObjects().size();
    // Sent past the button straight to the server, since the character itself asks only for types
    // 1 and 2.
    player->SendServerRpc(player_calls::kFireServerRpc, glm::vec3(0.0f), glm::vec3(0.0f), std::int32_t{3});
    host.Step();
    EXPECT_EQ(host.runtime->SpawnedObjects().size(), spawned);
    EXPECT_EQ(LastShot(), nullptr);
    EXPECT_EQ(host.Errors(), 1);
    EXPECT_EQ(host.Lines("Fire request with unknown projectile type 3 ignored"), 1);
}

TEST(PlayerWeaponsTest, AClientsShotIsItsOwnAndOnlyItsDeviceHearsIt) {
    PlayerPeer host;
    PlayerPeer client;
    ASSERT_TRUE(player_testing::JoinArena(host, client));
    StepAll({&host, &client}, 10);
    client.FireButton().pressed = true;
    // Waits on the host's copy: its reference is set when the server has spawned the shot for this
    // client.
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return host.Character(1)->m_MyBullet.Get() != nullptr; }));
    // The sound belongs to the device that fired. The host spawned the shot, yet its copy of the
    // character stays silent.
    EXPECT_TRUE(client.Character(1)->fireAudio->IsPlaying());
    EXPECT_FALSE(host.Character(1)->fireAudio->IsPlaying());
    ReplicatedObject& shot = *host.Character(1)->m_MyBullet->GetComponent<ReplicatedObject>();
    EXPECT_EQ(shot.OwnerClientId(), ClientId{1});
    const NetworkObjectId shotId = shot.NetworkObjectId();
    // The network id carries over to the client, where the same shot is another object that
    // arrives some frames later.
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->FindSpawned(shotId) != nullptr; }));
    EXPECT_TRUE(client.runtime->FindSpawned(shotId)->IsOwner());
    // The firing animation is the server's and reaches the owner.
    EXPECT_EQ(host.Character(1)->animator->CurrentState(), "fire");
    EXPECT_EQ(host.Errors() + client.Errors(), 0);
}

// The server sends no fire state: each client plays it on the firing character's copy as the
// shot's spawn arrives, and a late joiner, who finds the shot already flying, plays none.
TEST(PlayerWeaponsTest, EveryClientShowsTheFireStateOnTheShooterAsItsShotArrivesAndALateJoinerDoesNot) {
    // The game's own projectiles are used because the bullet needs a body that can be stopped
    // below.
    PlayerPeer host(true);
    PlayerPeer client(true);
    PlayerPeer late(true);
    ASSERT_TRUE(player_testing::JoinArena(host, client));
    StepAll({&host, &client}, 30);
    // The state must be absent before the shot, or finding it afterwards would prove nothing.
    ASSERT_NE(client.Character(0)->animator->CurrentState(), "fire");

    host.FireButton().pressed = true;
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return host.Character(0)->m_MyBullet.Get() != nullptr; }));
    SceneObject& hostsShot = *host.Character(0)->m_MyBullet.Get();
    // It stays where it is, in flight until the late joiner has come.
    hostsShot.GetComponent<RigidBody>()->SetVelocity(glm::vec3(0.0f));
    const NetworkObjectId hostsShotId = hostsShot.GetComponent<ReplicatedObject>()->NetworkObjectId();
    EXPECT_EQ(host.Character(0)->animator->CurrentState(), "fire");
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->FindSpawned(hostsShotId) != nullptr; }));
    EXPECT_EQ(client.Character(0)->animator->CurrentState(), "fire");
    EXPECT_NE(client.Character(1)->animator->CurrentState(), "fire") << "only the shooter shows it";

    // Leaves time between the two shots, so the client's own shot is judged apart from the host's.
    StepAll({&host, &client}, 30);
    client.FireButton().pressed = true;
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Character(1)->m_MyBullet.Get() != nullptr; }));
    EXPECT_EQ(client.Character(1)->animator->CurrentState(), "fire") << "the owner's own copy";
    EXPECT_EQ(host.Character(1)->animator->CurrentState(), "fire") << "the server's copy";
    // The traffic lists calls by name. With no Play call among them, the client's copies can only
    // have entered the state on their own.
    EXPECT_EQ(host.runtime->Traffic().CallBreakdown().find("NetworkAnimatorLink.Play"), std::string::npos);

    StepAll({&host, &client}, 30);
    late.transport->SetConnectionData("127.0.0.1", host.transport->BoundPort());
    ASSERT_TRUE(late.runtime->StartClient());
    // Both the flying shot and its shooter must be present, so that the missing state is not just
    // a matter of a late spawn.
    ASSERT_TRUE(StepUntil({&host, &client, &late}, [&] {
        return late.runtime->FindSpawned(hostsShotId) != nullptr && late.Character(0) != nullptr;
    }));
    EXPECT_NE(late.Character(0)->animator->CurrentState(), "fire");
    EXPECT_EQ(host.Errors() + client.Errors() + late.Errors(), 0);
}

TEST(PlayerWeaponsTest, AClientsBulletKnowsItsCharacterAndHoldsTheNextShotUntilItIsBack) {
    PlayerPeer host(true);
    PlayerPeer client(true);
    ASSERT_TRUE(player_testing::JoinArena(host, client));
    StepAll({&host, &client}, 10);
    PlayerMove& own = *client.Character(1);
    PlayerMove& server = *host.Character(1);
    int shots = 0;
    host.engine->PerEngine<RemoteCallTable>().ReplaceServerRpc<PlayerMove, glm::vec3, glm::vec3, std::int32_t>(
        player_calls::kFireServerRpc, true,
        [&](PlayerMove& self, const glm::vec3& pos, const glm::vec3& rota, std::int32_t type) {
            // Counts the requests that reach the server, so a press held back on the client leaves
            // the number as it is.
            ++shots;
            self.FireServerRpc(pos, rota, type);
        });
    client.FireButton().pressed = true;
    // Once the client's copy has its bullet the server's has one too, so both references can be
    // followed below.
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return own.m_MyBullet.Get() != nullptr; }));
    SceneObject& fired = *server.m_MyBullet.Get();
    EXPECT_EQ(fired.name, "Bullet(Clone)");
    // Each peer's bullet must point at that peer's own copy of the character; the two expected
    // addresses belong to different engines.
    EXPECT_EQ(fired.GetComponent<PlayerBullet>()->m_Player.Get(), &server.Object());
    EXPECT_EQ(own.m_MyBullet->GetComponent<PlayerBullet>()->m_Player.Get(), &own.Object());

    // Held while the bullet flies off the arena: the second shot waits for its return.
    client.FireButton().pressed = true;
    StepAll({&host, &client}, 10);
    EXPECT_EQ(shots, 1);
    // Nothing in the test sends the bullet back. It has to end its flight by itself, and the held
    // press then becomes the second request.
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return shots == 2; }));
    EXPECT_FALSE(client.FireButton().pressed);
    EXPECT_EQ(host.Errors() + client.Errors(), 0);
}

}  // namespace
}  // namespace arena
