/*
 * Fires real projectiles in running peers and checks what each peer then shows, hears and counts.
 * Fire is called on the host, the shot is replicated to its owner, the owner's copy finds the hit
 * and reports it, and the server applies the result, which travels back to the clients. Tests
 * therefore wait for a replicated value before reading a client, and often place obstacles on the
 * firing client alone. Projectiles and effects are pooled, so a finished one is inactive rather
 * than gone.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat/hit_audio.h"
#include "platform/audio/sound_library.h"
#include "rules/game_names.h"
#include "tests/combat/combat_peer.h"

namespace arena {
namespace {

using combat_testing::CombatPeer;
using combat_testing::HostAndClient;
using combat_testing::kChip;
using namespace combat_templates;

// Owner id of the client's character; the host's own character has id 0.
constexpr ClientId kClient = 1;
// Angles in degrees with no turn at all: a shot fired with them flies towards +z, so one starting
// at z = -3 reaches a target at z = 0.
const glm::vec3 kNorth(0.0f, 0.0f, 0.0f);

// The projectile that a character of this peer last fired, as this peer sees it.
PlayerBullet* LastShot(CombatPeer& peer, ClientId owner) {
    // The character keeps its reference after the shot has gone back to the pool, so a non-null
    // result does not mean that the shot is flying.
    PlayerMove* character = peer.Character(owner);
    SceneObject* shot = character != nullptr ? character->m_MyBullet.Get() : nullptr;
    return shot != nullptr ? shot->GetComponent<PlayerBullet>() : nullptr;
}

// Both conditions matter because a pooled object outlives its flight: it has to be active in the
// scene and spawned on the network.
bool InFlight(const PlayerBullet* shot) { return shot != nullptr && shot->Object().ActiveInHierarchy() && shot->IsSpawned(); }

// The impact-sound objects of a peer that are out of the pool, with the clip each plays.
std::vector<std::shared_ptr<const SoundClip>> PlayingImpacts(CombatPeer& peer) {
    std::vector<std::shared_ptr<const SoundClip>> clips;
    for (SceneObject* object : peer.Active(CombatPeer::Clone(kHitAudio))) {
        const SoundSource* source = object->GetComponent<SoundSource>();
        // An object whose clip has ended is skipped even if it is still active. Clips are returned
        // as shared pointers, so the tests compare them by identity with the entries of the peer's
        // own SoundLibrary.
        if (source != nullptr && source->IsPlaying()) clips.push_back(source->clip);
    }
    return clips;
}

TEST(PlayerBullet, OneBulletKillsAFreshEnemyCreditsFivePointsAndLowersEveryPeersCounter) {
    HostAndClient match;
    ASSERT_TRUE(match.Connect());
    ReplicatedObject& enemy = match.host.Spawn(enemy_templates::kGrunt, {0.0f, 0.0f, 0.0f}, 180.0f);
    const NetworkObjectId enemyId = enemy.NetworkObjectId();
    // The owner's copy of the shot finds the hit, so the enemy has to exist on the client before
    // the shot is fired.
    ASSERT_TRUE(match.Until([&] { return match.client.CopyOf<Enemy>(enemyId) != nullptr; }));
    EXPECT_EQ(match.client.Match()._enemyNum.Value(), 30);

    match.host.Character(kClient)->Fire({0.0f, 0.5f, -3.0f}, kNorth, 1);
    ASSERT_TRUE(match.Until([&] { return InFlight(LastShot(match.client, kClient)); }));
    EXPECT_EQ(match.client.Character(kClient)->m_MyBullet.Get(), &LastShot(match.client, kClient)->Object())
        << "the owner's copy records the shot at spawn";

    // The host changes this counter and the client receives it. Once the client reads 29, the host
    // has already handled the death, so the host checks that follow need no waiting.
    ASSERT_TRUE(match.Until([&] { return match.client.Match()._enemyNum.Value() == 29; }));
    EXPECT_TRUE(enemy.Object().GetComponent<Enemy>()->m_Death);
    EXPECT_EQ(match.host.Match()._enemyDeathNum, 1);
    EXPECT_EQ(match.host.Match()._enemyNum.Value(), 29);
    EXPECT_EQ(match.host.Character(kClient)->Score.Value(), 5);
    // The score is a separate replicated value and may arrive after the counter, so it gets its
    // own wait.
    EXPECT_TRUE(match.Until([&] { return match.client.Character(kClient)->Score.Value() == 5; }));
    EXPECT_EQ(match.host.Character(0)->Score.Value(), 0);
    EXPECT_EQ(PlayingImpacts(match.client), std::vector{match.client.engine->PerEngine<SoundLibrary>().hitEnemy})
        << "the owner hears the hit";
    EXPECT_TRUE(PlayingImpacts(match.host).empty()) << "nobody else does";

    // The shot went back to the pool everywhere, so its character may fire again.
    EXPECT_TRUE(match.Until([&] {
        return !match.client.Character(kClient)->m_MyBullet->ActiveInHierarchy() &&
               !match.host.Character(kClient)->m_MyBullet->ActiveInHierarchy();
    }));
    // The dead enemy goes 2 seconds after its death, on every peer.
    EXPECT_TRUE(match.Until([&] { return match.client.CopyOf<Enemy>(enemyId) == nullptr; }));
    EXPECT_EQ(match.host.CopyOf<Enemy>(enemyId), nullptr);
}

// A shot's first state goes as a keyframe: its scale, the one the template builds it with on every
// peer, is left out.
TEST(PlayerBullet, AShotsKeyframeLeavesOutTheScaleItsTemplateGivesEveryCopy) {
    HostAndClient match;
    ASSERT_TRUE(match.Connect());
    match.host.Character(kClient)->Fire({0.0f, 0.5f, -3.0f}, kNorth, 1);
    ASSERT_TRUE(match.Until([&] { return InFlight(LastShot(match.client, kClient)) && InFlight(LastShot(match.host, kClient)); }));
    const SceneObject& own = LastShot(match.client, kClient)->Object();
    const glm::vec3 built = own.GetComponent<ReplicatedObject>()->BuiltScale();
    // The receiver fills in a missing scale from its own copy, so both peers have to have built
    // the shot with the same one.
    EXPECT_EQ(LastShot(match.host, kClient)->Object().GetComponent<ReplicatedObject>()->BuiltScale(), built);
    const double now = match.client.engine->GetTime().time;
    const net_protocol::TransformEntry state = own.GetComponent<NetworkTransform>()->OwnerState(now, now).state;
    // These two guards give the test its meaning: the scale differs from the plain 1 and equals
    // the built one, so leaving it out is due to the template alone.
    ASSERT_NE(state.scale, glm::vec3(1.0f)) << "a shot is smaller than the unit sphere";
    ASSERT_EQ(state.scale, built);
    // The null baseline makes this a keyframe, with no earlier state to lean on. The built scale
    // is the last argument, and the scale is dropped because it matches.
    const net_protocol::TransformDelta keyframe = net_protocol::MakeDelta(state, nullptr, 0, built);
    EXPECT_EQ(keyframe.more & (net_protocol::TransformDelta::kMoreScale | net_protocol::TransformDelta::kMoreUniformScale), 0);
    PayloadWriter lean;
    PayloadWriter whole;
    net_protocol::EncodeEntry(lean, keyframe, kNoNetworkObject, 0, {});
    net_protocol::EncodeEntry(whole, net_protocol::MakeDelta(state, nullptr, 0), kNoNetworkObject, 0, {});
    // The difference of 5 bytes is 4 for the one uniform scale value and 1 for the extra flags,
    // which a keyframe without a scale does not need.
    EXPECT_EQ(lean.Size() + 5, whole.Size()) << "a uniform scale and the byte of flags it needs";
    net_protocol::TransformEntry rebuilt;
    // The decoder is given the same built scale as the encoder, since the entry itself no longer
    // carries one.
    ASSERT_TRUE(net_protocol::ApplyDelta(keyframe, nullptr, rebuilt, built));
    EXPECT_TRUE(net_protocol::SameState(rebuilt, state));
    EXPECT_EQ(rebuilt.scale, built);
}

TEST(PlayerBullet, ABulletReachingAnEnemyWithNoHealthLeftPlaysTheHitSoundAndFliesOnUntilTheServerTakesItBack) {
    HostAndClient match;
    ASSERT_TRUE(match.Connect());
    ReplicatedObject& enemy = match.host.Spawn(enemy_templates::kGrunt, {0.0f, 0.0f, 0.0f}, 180.0f);
    Enemy& behaviour = *enemy.Object().GetComponent<Enemy>();
    // Health is set directly instead of through a hit, so no kill is reported, and the count
    // checked further down is still 0.
    behaviour.Health.SetValue(0);
    ASSERT_TRUE(match.Until([&] {
        const Enemy* copy = match.client.CopyOf<Enemy>(enemy.NetworkObjectId());
        return copy != nullptr && copy->Health.Value() == 0;
    }));

    match.host.Character(kClient)->Fire({0.0f, 0.5f, -3.0f}, kNorth, 1);
    // The sound marks the moment of contact on the client, so what follows describes the shot
    // after it met the enemy.
    ASSERT_TRUE(match.Until([&] { return !PlayingImpacts(match.client).empty(); }));
    EXPECT_EQ(PlayingImpacts(match.client), std::vector{match.client.engine->PerEngine<SoundLibrary>().hitEnemy});
    PlayerBullet* shot = LastShot(match.client, kClient);
    ASSERT_TRUE(InFlight(shot));
    match.Steps(10);
    EXPECT_TRUE(InFlight(shot)) << "it flies on";
    // The shot started at z = -3 and the enemy stands at z = 0, so a position beyond 1 shows that
    // it went through.
    EXPECT_GT(shot->GetTransform().Position().z, 1.0f);
    EXPECT_EQ(match.host.Match()._enemyDeathNum, 0);

    // Having touched nothing else, it leaves the arena and the server takes it back.
    ASSERT_TRUE(match.Until([&] { return !match.client.Character(kClient)->m_MyBullet->ActiveInHierarchy(); }));
    EXPECT_FALSE(match.host.Character(kClient)->m_MyBullet->ActiveInHierarchy());
    // The pooled object keeps its last position, which tells that it was taken back beyond the
    // arena limit and not at the enemy.
    EXPECT_GT(match.host.Character(kClient)->m_MyBullet->transform.Position().z, arena_geometry::kProjectileLimit);
    EXPECT_EQ(match.client.CountActive(CombatPeer::Clone(kBulletImpact)), 0u) << "leaving shows no impact";
}

TEST(PlayerBullet, AMissilePassesCharactersUntaggedObjectsAndChipsWithItsFlightSoundStoppedAndTheBlastHeard) {
    for (const char* tag : {"Player", "Untagged", "Chips"}) {
        SCOPED_TRACE(tag);
        // A new peer for each tag keeps the sounds and projectiles of one case out of the next.
        CombatPeer host;
        ASSERT_TRUE(host.runtime->StartHost());
        ASSERT_TRUE(combat_testing::StepUntil({&host}, [&] { return host.Character(0) != nullptr; }));
        // Puts the firer well away from the line of flight along x = 0, so the missile does not
        // meet it on the way.
        host.Character(0)->GetTransform().SetPosition({-5.0f, 0.0f, -5.0f});
        host.Obstacle(tag, {0.0f, 0.5f, 0.0f});
        host.Character(0)->Fire({0.0f, 0.5f, -2.0f}, kNorth, 2);
        PlayerBullet* missile = LastShot(host, 0);
        ASSERT_TRUE(InFlight(missile));
        EXPECT_EQ(missile->m_BulletType, BulletType::missile);
        SoundSource* flight = missile->rocketAudio.Get();
        ASSERT_NE(flight, nullptr);
        host.Step();
        EXPECT_TRUE(flight->IsPlaying()) << "it flies with its sound";

        ASSERT_TRUE(combat_testing::StepUntil({&host}, [&] { return !PlayingImpacts(host).empty(); }));
        EXPECT_FALSE(flight->IsPlaying());
        EXPECT_EQ(PlayingImpacts(host), std::vector{host.engine->PerEngine<SoundLibrary>().explosion});
        // One more step after the contact lets a wrongly handled hit show itself as a despawn, a
        // loss of speed or a blast.
        host.Step();
        EXPECT_TRUE(InFlight(missile));
        EXPECT_NEAR(missile->m_Rigidbody->Velocity().z, missile->moveSpeed, 1e-3f);
        EXPECT_EQ(host.CountActive(CombatPeer::Clone(kMissileExplosion)), 0u) << "no blast";
    }
}

TEST(PlayerBullet, AMissileHittingAWallHurtsItsFiringPlayerAndShowsBlastAndImpactOnEveryPeer) {
    HostAndClient match;
    ASSERT_TRUE(match.Connect());
    PlayerMove& firer = *match.client.Character(kClient);
    // The wall stands in the client's world alone, yet the damage is taken on the host: the firing
    // peer finds the hit and the server carries out the blast.
    match.client.Obstacle("wall", {5.0f, 0.5f, -3.0f});
    match.host.Character(kClient)->Fire({5.0f, 0.5f, -4.2f}, kNorth, 2);
    // The blast costs 4 of the 10 health points. The client's character stands near (5, 0, -5),
    // about two units from the wall, while the host's is some ten units away at x = -5.
    ASSERT_TRUE(match.Until([&] { return match.host.Character(kClient)->Health.Value() == 6; }));
    EXPECT_EQ(match.host.CountLines("炸弹伤害玩家"), 1u);
    EXPECT_EQ(match.host.Character(0)->Health.Value(), 10) << "the host's character stood outside the blast";
    EXPECT_TRUE(match.Until([&] { return firer.Health.Value() == 6; }));
    for (CombatPeer* peer : {&match.host, &match.client}) {
        EXPECT_TRUE(match.Until([&] {
            return peer->CountActive(CombatPeer::Clone(kMissileExplosion)) == 1 &&
                   peer->CountActive(CombatPeer::Clone(kBulletImpact)) == 1;
        })) << "a missile shows its blast and the impact just behind it";
    }
    const glm::vec3 blast = match.client.Active(CombatPeer::Clone(kMissileExplosion)).front()->transform.Position();
    const glm::vec3 impact = match.client.Active(CombatPeer::Clone(kBulletImpact)).front()->transform.Position();
    // The impact is set back 0.1 along the flight. The missile flies towards +z, so the impact has
    // the smaller z.
    EXPECT_NEAR(glm::length(blast - impact), 0.1f, 1e-4f);
    EXPECT_LT(impact.z, blast.z);
}

// A host and a client watching a blast that the server carries out at a chosen point.
class MissileBlast : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(match.Connect());
        // The client records every blast call it receives, then lets it run.
        match.client.engine->PerEngine<RemoteCallTable>().ReplaceClientRpc<Explosive, std::optional<std::vector<glm::vec3>>, glm::vec3>(
            combat_calls::kMissileExplosioinClientRpc,
            [this](Explosive& self, const std::optional<std::vector<glm::vec3>>& destoryPos, const glm::vec3& at) {
                received.push_back(destoryPos);
                self.MissileExplosioinClientRpc(destoryPos, at);
            });
        // The tests need a spawned missile to call the server method on, not its flight. It starts
        // at z = 4 and flies away from the origin, where the tests place their blasts.
        match.host.Character(kClient)->Fire({5.0f, 0.5f, 4.0f}, {0.0f, 0.0f, 0.0f}, 2);
        missile = LastShot(match.host, kClient);
        ASSERT_NE(missile, nullptr);
    }

    ReplicatedObject& Chip(const glm::vec3& at) { return match.host.Spawn(kChip, at); }

    HostAndClient match;
    PlayerBullet* missile = nullptr;
    // One entry for each blast call in order of arrival, so a size of 1 means that the first blast
    // has reached the client.
    std::vector<std::optional<std::vector<glm::vec3>>> received;
};

TEST_F(MissileBlast, DestroysEveryChipInsideTheDestroyRadiusAfterASecondButSendsOnlyTheFirstFourPositions) {
    const glm::vec3 centre(0.0f, 0.5f, 0.0f);
    // The centre is 1 unit from the first four and about 0.71 from the last two, so the six lie
    // well inside the destroy radius of 2.
    const std::vector<glm::vec3> inside{{1.0f, 0.5f, 0.0f},  {-1.0f, 0.5f, 0.0f}, {0.0f, 0.5f, 1.0f},
                                        {0.0f, 0.5f, -1.0f}, {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, -0.5f}};
    std::vector<NetworkObjectId> destroyed;
    for (const glm::vec3& at : inside) destroyed.push_back(Chip(at).NetworkObjectId());
    // Exactly 2 units from the centre, which pins the boundary: a chip at the radius is thrown but
    // survives. The next one, at 3 units, lies clearly beyond it.
    ReplicatedObject& edge = Chip({2.0f, 0.5f, 0.0f});
    ReplicatedObject& outside = Chip({0.0f, 0.5f, 3.0f});
    // The chip spawned last is the one waited for, so that the earlier ones have had their turn to
    // arrive.
    ASSERT_TRUE(match.Until([&] { return match.client.CopyOf<ReplicatedObject>(outside.NetworkObjectId()) != nullptr; }));

    missile->MissileExplosioinServerRpc(centre);
    ASSERT_TRUE(match.Until([&] { return received.size() == 1; }));
    ASSERT_TRUE(received[0].has_value());
    ASSERT_EQ(received[0]->size(), 4u) << "the array always has four entries";
    // Which four of the six are sent is left open, so the loop asks only that each entry is one of
    // the chips and appears once.
    for (std::size_t i = 0; i < 4; ++i) {
        const glm::vec3 sent = (*received[0])[i];
        EXPECT_NE(std::find(inside.begin(), inside.end(), sent), inside.end()) << "entry " << i;
        EXPECT_EQ(std::count(received[0]->begin(), received[0]->end(), sent), 1);
    }
    for (const NetworkObjectId id : destroyed) {
        EXPECT_NE(match.host.CopyOf<ReplicatedObject>(id), nullptr) << "destroyed only after a second";
    }

    match.Steps(10);
    const glm::vec3 edgeVelocity = edge.Object().GetComponent<RigidBody>()->Velocity();
    EXPECT_GT(edgeVelocity.x, 1.0f) << "a chip exactly at the destroy radius is thrown";
    EXPECT_GT(glm::length(outside.Object().GetComponent<RigidBody>()->Velocity()), 1.0f) << "and so is one beyond it";
    // A chip counts as gone when both peers have lost it, since the client learns of the removal
    // after the host.
    ASSERT_TRUE(match.Until([&] {
        for (const NetworkObjectId id : destroyed) {
            if (match.host.CopyOf<ReplicatedObject>(id) != nullptr || match.client.CopyOf<ReplicatedObject>(id) != nullptr) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_FALSE(edge.Object().IsDestroyed()) << "at exactly the radius it is not destroyed";
    EXPECT_NE(match.client.CopyOf<ReplicatedObject>(edge.NetworkObjectId()), nullptr);
    EXPECT_NE(match.client.CopyOf<ReplicatedObject>(outside.NetworkObjectId()), nullptr);
}

TEST_F(MissileBlast, UnfilledEntriesStayAtTheOriginAndEveryLivingEnemyInsideDiesCreditingNobody) {
    const glm::vec3 chipAt(0.5f, 0.5f, 0.0f);
    Chip(chipAt);
    // Its centre is about 1.58 units from the blast and the other enemy's about 1.87, so both are
    // within reach and distance cannot explain a different outcome.
    Enemy& tough = *match.host.Spawn(enemy_templates::kBrute, {-1.5f, 0.0f, 0.0f}).Object().GetComponent<Enemy>();
    tough.Health.SetValue(20);
    Enemy& dead = *match.host.Spawn(enemy_templates::kGrunt, {1.5f, 0.0f, 1.0f}).Object().GetComponent<Enemy>();
    // Calling Death directly does not add to the kill count, as the next check confirms, so a
    // later count of 1 belongs to the brute alone.
    dead.Death();
    ASSERT_EQ(match.host.Match()._enemyDeathNum, 0);
    match.Steps(2);

    // The method runs directly on the host, so its effect on enemies and scores can be read
    // without a step; the client's call still needs a wait.
    missile->MissileExplosioinServerRpc({0.0f, 0.5f, 0.0f});
    EXPECT_TRUE(tough.m_Death) << "a blast kills whatever the health";
    EXPECT_EQ(match.host.Match()._enemyDeathNum, 1) << "the enemy already dead is passed over";
    EXPECT_EQ(match.host.Character(0)->Score.Value(), 0);
    EXPECT_EQ(match.host.Character(kClient)->Score.Value(), 0) << "no player is credited";
    EXPECT_EQ(match.host.Character(kClient)->Health.Value(), 10) << "its firer stands far away";
    ASSERT_TRUE(match.Until([&] { return received.size() == 1; }));
    // The single chip takes the first entry and the other three keep (0, 0, 0). The enemies add no
    // position, although one of them dies in the blast.
    const std::vector<glm::vec3> expected{chipAt, glm::vec3(0.0f), glm::vec3(0.0f), glm::vec3(0.0f)};
    EXPECT_EQ(received[0], std::optional(expected));
}

// A bullet of the client aimed at a crystal of each kind.
TEST(PlayerBullet, ACrystalOfKindOneEndsTheMatchOnTheServerAndThenBurstsOnEveryClient) {
    for (const combat_testing::CrystalCase& c : combat_testing::kCrystalCases) {
        SCOPED_TRACE(c.crystal);
        combat_testing::CrystalMatch match;
        ASSERT_TRUE(match.Connect(c.crystal, {0.0f, 0.5f, 0.0f}));

        match.host.Character(kClient)->Fire({0.0f, 0.5f, -3.0f}, kNorth, 1);
        // The burst is the last event expected on the client, so by then the recorded order is
        // complete: game over before burst 1 for the kind that ends the match, and burst 2 alone
        // for the other.
        ASSERT_TRUE(match.Until([&] { return match.client.CountActive(CombatPeer::Clone(c.chips)) == 1; }));
        EXPECT_EQ(match.host.CountLines("gameover"), c.endsMatch ? 1u : 0u);
        const std::vector<std::string> expected =
            c.endsMatch ? std::vector<std::string>{"game over", "burst 1"} : std::vector<std::string>{"burst 2"};
        EXPECT_EQ(match.order, expected);
        EXPECT_EQ(match.host.CountActive(CombatPeer::Clone(c.chips)), 1u) << "the host shows the burst too";
        EXPECT_EQ(match.host.CopyOf<Crystal>(match.crystal), nullptr);
        // The host has already dropped the crystal by this point, while the client's copy may take
        // a few more steps to go.
        EXPECT_TRUE(match.Until([&] { return match.client.CopyOf<Crystal>(match.crystal) == nullptr; }));
        EXPECT_TRUE(PlayingImpacts(match.client).empty()) << "a crystal makes no impact sound";
    }
}

TEST(PlayerBullet, ABulletBreaksOneChipAndStopsAtWallsAndSteelWithTheirSounds) {
    HostAndClient match;
    ASSERT_TRUE(match.Connect());
    // Taken from the client's engine because the clips are compared by pointer with those the
    // client plays.
    const SoundLibrary& sounds = match.client.engine->PerEngine<SoundLibrary>();
    ReplicatedObject& chip = match.host.Spawn(kChip, {0.0f, 0.5f, 0.0f});
    // Stands one unit behind the first chip in the same line, so a bullet that broke more than one
    // would reach it.
    ReplicatedObject& behind = match.host.Spawn(kChip, {0.0f, 0.5f, 1.0f});
    ASSERT_TRUE(match.Until([&] { return match.client.CopyOf<ReplicatedObject>(behind.NetworkObjectId()) != nullptr; }));

    // The broken chip is released on the host too, so its id is read while it lives.
    const auto chipId = chip.NetworkObjectId();
    match.host.Character(kClient)->Fire({0.0f, 0.5f, -3.0f}, kNorth, 1);
    ASSERT_TRUE(match.Until([&] { return match.client.CopyOf<ReplicatedObject>(chipId) == nullptr; }));
    EXPECT_EQ(PlayingImpacts(match.client), std::vector{sounds.hitWood});
    EXPECT_NE(match.host.CopyOf<ReplicatedObject>(behind.NetworkObjectId()), nullptr) << "one chip per bullet";
    ASSERT_TRUE(match.Until([&] { return !match.client.Character(kClient)->m_MyBullet->ActiveInHierarchy(); }));
    // The wood sound has to end before the first case, or it would be listed beside that
    // obstacle's own sound.
    match.Steps(100);

    struct Case {
        const char* tag;
        std::shared_ptr<const SoundClip> clip;
    };
    float x = -3.0f;
    // A null clip marks an obstacle that stops the bullet without any impact sound.
    for (const Case& c : {Case{"wall", sounds.hitWall}, Case{"Box2", sounds.hitSteel}, Case{"Prize", nullptr}}) {
        SCOPED_TRACE(c.tag);
        match.client.Obstacle(c.tag, {x, 0.5f, 0.0f});
        // A backstop: a bullet that passed the first obstacle would end near z = 2 and fail the
        // check that it stopped below 0.
        match.client.Obstacle("wall", {x, 0.5f, 2.0f});
        match.host.Character(kClient)->Fire({x, 0.5f, -3.0f}, kNorth, 1);
        PlayerBullet* shot = nullptr;
        ASSERT_TRUE(match.Until([&] {
            // The reference may still name the previous, pooled shot, so it is read again at each
            // step until it names one in flight.
            shot = LastShot(match.client, kClient);
            return InFlight(shot);
        }));
        ASSERT_TRUE(match.Until([&] { return !shot->Object().ActiveInHierarchy(); }));
        EXPECT_LT(shot->GetTransform().Position().z, 0.0f) << "stopped at the first obstacle";
        const auto playing = PlayingImpacts(match.client);
        if (c.clip) {
            EXPECT_EQ(playing, std::vector{c.clip});
        } else {
            EXPECT_TRUE(playing.empty());
        }
        // Long enough for the impact sound to end and its object to go back to the pool.
        match.Steps(100);
        // Earlier obstacles stay in place, so each case gets its own lane: x = -3, -1.5 and 0.
        x += 1.5f;
    }
}

TEST(PlayerBullet, OnlyItsOwnerMayReportForAProjectile) {
    HostAndClient match;
    ASSERT_TRUE(match.Connect());
    ReplicatedObject& chip = match.host.Spawn(kChip, {0.0f, 0.5f, 3.0f});
    // Turned by 180 degrees, the shot leaves z = -3 away from the chip at z = 3, so the flight
    // itself cannot be what destroys the chip.
    match.host.Character(kClient)->Fire({0.0f, 0.5f, -3.0f}, {0.0f, 180.0f, 0.0f}, 1);
    PlayerBullet& serverCopy = *LastShot(match.host, kClient);
    ASSERT_TRUE(match.Until([&] { return InFlight(LastShot(match.client, kClient)); }));

    // The host holds this copy but the client owns it. Both the direct call and the one made
    // inside DestroyBulletOnClient are refused, which gives the two log lines.
    serverCopy.SendServerRpc(combat_calls::kBox1ExplosioinServerRpc, chip.NetworkObjectId(), glm::vec3(0.0f));
    serverCopy.DestroyBulletOnClient();
    EXPECT_EQ(match.host.CountLines("Only the owner can invoke a ServerRpc that requires ownership!"), 2u);
    // Gives a call that had slipped through time to take effect before its absence is checked.
    match.Steps(5);
    EXPECT_FALSE(chip.Object().IsDestroyed());
    EXPECT_TRUE(InFlight(&serverCopy)) << "nothing was sent";
}

}  // namespace
}  // namespace arena
