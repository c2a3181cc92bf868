/*
 * Steps a server and two clients together in one process and checks what the server does with
 * claims a client makes about its own shots, character and transform. The fixture connects and
 * places both characters, spawns the targets, and hands each case a held bullet through FreshShot.
 * Cases for false claims compare a Snapshot of server state before and after sending and look for
 * the log line; cases for true but late claims wait until the effect shows on the server. Calls
 * take effect only as frames are stepped, so a send is followed by Steps or Until. The log's clock
 * stands apart from frame time and moves only when a test adds to logSeconds.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/player_calls.h"
#include "tests/combat/combat_peer.h"
#include "tests/support/hostile_client.h"
#include "world/breakable.h"
#include "world/world_calls.h"

namespace arena {
namespace {

using combat_testing::CombatPeer;
using test_support::HostileClient;
using namespace combat_calls;
using namespace player_calls;

// Not-a-number compares false with everything, itself included, so a range check written as
// "reject if greater" lets it through. Infinity and the two ends of the 32-bit range probe the
// other edges of the same checks.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The two characters stand 8 units apart along x, at -4 and 4, with the same z of -5. The far-away
// claims lean on that gap, so moving either one closer can turn a false claim into a plausible
// one.
const glm::vec3 kVictimAt(-4.0f, 0.0f, -5.0f);

// Dereferences the lookup at once, so the id must be spawned on that peer when this is called.
SceneObject& Object(const CombatPeer& peer, NetworkObjectId id) { return peer.runtime->FindSpawned(id)->Object(); }
const glm::vec3 kHostileAt(4.0f, 0.0f, -5.0f);

// A dedicated server with a victim client playing by the rules and a hostile client, a far
// enemy that never fires, a kind-1 crystal, a chip and a prize beside the victim.
class ForgedCalls : public ::testing::Test {
protected:
    // The order matters: connect first, then read the client ids, then place the characters, then
    // spawn the targets. A fatal assertion here makes gtest skip the test body, so the cases can
    // rely on all of this having worked.
    void SetUp() override {
        // The server's limited log lines on a clock of the test's: each case may come a second after the last.
        server.engine->GetLog().SetTimeSource([this] { return logSeconds; });
        ASSERT_TRUE(test_support::StartHostWith(server, {&victim, &hostilePeer}, true));
        // Waits for both views of each character, the owner's and the server's, because the lines
        // below dereference them without a check.
        ASSERT_TRUE(Until([&] {
            return victim.runtime->IsConnectedClient() && hostilePeer.runtime->IsConnectedClient() &&
                   hostile.Character() != nullptr && OwnCharacter(victim) != nullptr &&
                   server.Character(victim.runtime->LocalClientId()) != nullptr &&
                   server.Character(hostilePeer.runtime->LocalClientId()) != nullptr;
        }));
        // ServerVictim and ServerHostile look characters up by these ids, so they have to be set
        // before the wait below calls either of them.
        victimId = victim.runtime->LocalClientId();
        hostileId = hostilePeer.runtime->LocalClientId();
        test_support::PlaceOwned(server, victim, OwnCharacter(victim)->NetworkObjectId(), kVictimAt);
        test_support::PlaceOwned(server, hostilePeer, hostile.Character()->NetworkObjectId(), kHostileAt);
        // The owner's new pose has to travel to the server. Without this wait a case could start
        // while the server still has the characters at their old places, and its distance checks
        // would judge the wrong positions.
        ASSERT_TRUE(Until([&] {
            return glm::distance(ServerVictim().GetTransform().Position(), kVictimAt) < 0.01f &&
                   glm::distance(ServerHostile().GetTransform().Position(), kHostileAt) < 0.01f;
        }));

        ReplicatedObject& grunt = server.Spawn(enemy_templates::kGrunt, {0.0f, 0.0f, 4.0f});
        // Neither firing nor wandering: it stays where a case puts it, inside the arena.
        Enemy& still = *grunt.Object().GetComponent<Enemy>();
        still.m_BulletPrefab = nullptr;
        still.m_MoveFore = 0.0f;
        enemy = grunt.NetworkObjectId();
        crystal = server.Spawn(combat_testing::kCrystal1, {-4.0f, 0.5f, 3.0f}).NetworkObjectId();
        chip = server.Spawn(combat_testing::kChip, {-3.0f, 0.5f, 3.0f}).NetworkObjectId();
        // Added to the server's copy alone; the clients' copies of the chip are not touched here.
        server.runtime->FindSpawned(chip)->Object().AddComponent<Breakable>();
        prize = server.Spawn(combat_testing::PrizeName(Prize::Apple), {-4.0f, 0.5f, -3.0f}).NetworkObjectId();
        server.runtime->FindSpawned(prize)->Object().GetComponent<EatAble>()->_addHp = 3;
        // A prize spawned on the server reaches the clients some frames later. Waiting for both
        // copies keeps the spawn from still being under way when a case takes its first snapshot.
        ASSERT_TRUE(Until([&] {
            return hostilePeer.runtime->FindSpawned(prize) != nullptr && victim.runtime->FindSpawned(prize) != nullptr;
        }));
        // The hostile client has been hurt: a rise of its health is what it would like.
        ServerHostile().Health.SetValue(4);
    }

    // Returns null as long as the peer has no local client or no player object yet, which lets
    // SetUp poll it while the connection is still being made.
    static PlayerMove* OwnCharacter(CombatPeer& peer) {
        const NetworkClient* local = peer.runtime->LocalClient();
        ReplicatedObject* object = local != nullptr ? local->playerObject.Get() : nullptr;
        return object != nullptr ? object->Object().GetComponent<PlayerMove>() : nullptr;
    }
    // Looks the character up anew on each call and dereferences it unchecked, so this and
    // ServerHostile work only once SetUp has stored the ids and while the character is still
    // spawned.
    PlayerMove& ServerVictim() const { return *server.Character(victimId); }
    PlayerMove& ServerHostile() const { return *server.Character(hostileId); }

    // All three peers advance together, since a call needs the sender, the server and often the
    // receiver to run before its effect can be seen. The result is false if the condition has not
    // come true within the limit of 10.0, so callers wrap it in an assertion.
    bool Until(const std::function<bool()>& condition) {
        return test_support::StepUntil({&server, &victim, &hostilePeer}, condition, 10.0);
    }
    void Steps(int frames) { test_support::StepAll({&server, &victim, &hostilePeer}, frames); }

    // A bullet of the hostile client's own, fired by the rules from its muzzle into the arena (along
    // +z, so what its flight reaches lies inside) and held still.
    PlayerBullet& FreshShot(BulletType type = BulletType::general) {
        // The server takes one projectile per character at a time, so an earlier one has to go
        // first. It is ended on the server's copy, and the wait lasts until the hostile client has
        // lost its own copy too; otherwise the check after firing could find the old bullet and
        // take it for the new one.
        if (PlayerBullet* old = hostile.Projectile()) {
            if (PlayerBullet* serverCopy = server.CopyOf<PlayerBullet>(old->NetworkObjectId())) serverCopy->DespawnBullet();
            // EXPECT and not ASSERT: gtest's fatal assertions return without a value, which a
            // function returning a reference does not allow.
            EXPECT_TRUE(Until([&] { return hostile.Projectile() == nullptr; }));
        }
        const glm::vec3 muzzle = hostile.Character()->gun->transform.Position();
        hostile.Fire(muzzle, glm::vec3(0.0f), static_cast<std::int32_t>(type));
        EXPECT_TRUE(Until([&] { return hostile.Projectile() != nullptr; }));
        // Held so that it neither flies on nor ends at a wall while a case is measuring. The five
        // frames after it let the held state settle on the other peers.
        hostile.HoldProjectile();
        Steps(5);
        return *hostile.Projectile();
    }

    // The hostile client walks 4.5 units in 0.6 s from an apple it ate where it stood, then
    // reports it eaten and asks for the health given; the server holds it at 4 health.
    void EatAppleBehind(std::int32_t claimedHealth) {
        // Set again on each run, because the late-claim cases use this helper twice and the first
        // run leaves the health at 7. Both expect 4 + 3 = 7.
        ServerHostile().Health.SetValue(4);
        const NetworkObjectId apple =
            server.Spawn(combat_testing::PrizeName(Prize::Apple), kHostileAt + glm::vec3(0.0f, 0.5f, 0.0f)).NetworkObjectId();
        // The amount is set on the server's copy, so the 3 health gained comes from the server's
        // own record and not from what the client asks for.
        server.CopyOf<EatAble>(apple)->_addHp = 3;
        ASSERT_TRUE(Until([&] { return hostilePeer.CopyOf<EatAble>(apple) != nullptr; }));
        // Taken already on the owner's peer, so only this test's calls speak for it.
        hostilePeer.CopyOf<EatAble>(apple)->_isEat = true;
        PlayerMove& own = *hostile.Character();
        // Each position is worked out from the start and not from the previous one: x goes from
        // 4.15 at i = 1 to 4 + 30 * 0.15 = 8.5 at i = 30. One frame per step makes it a walk the
        // server can follow instead of a jump.
        for (int i = 1; i <= 30; ++i) {
            own.GetTransform().SetPosition(kHostileAt + glm::vec3(0.15f * static_cast<float>(i), 0.0f, 0.0f));
            Steps(1);
        }
        Steps(5);
        // The prize is reported before the health is asked for. Sent the other way round, the
        // request would be a rise with no prize behind it, which the server refuses.
        hostile.Send(own, kDestroyPrizeServerRpc, std::uint64_t{apple});
        hostile.Send(own, kSetHealthServerRpc, claimedHealth);
        // The apple's disappearance on the server shows that the report was taken. Only then is
        // the character put back, so that the next case starts from the usual place.
        ASSERT_TRUE(Until([&] { return server.runtime->FindSpawned(apple) == nullptr; }));
        test_support::PlaceOwned(server, hostilePeer, own.NetworkObjectId(), kHostileAt);
        ASSERT_TRUE(Until([&] { return glm::distance(ServerHostile().GetTransform().Position(), kHostileAt) < 0.01f; }));
    }

    // What a forged call must leave as it is.
    struct Snapshot {
        // Health and score are -1 when the object is gone, which keeps a vanished character or
        // enemy distinct from one standing at 0.
        std::int32_t victimHealth, victimScore, hostileHealth, hostileScore, hostileMissiles;
        std::int32_t enemyHealth, enemyNum, enemyDeaths;
        bool victimThere, crystalThere, chipThere, prizeThere, gameOver;
        std::size_t objects;
        glm::vec3 chipVelocity;
        // Compares member by member and exactly, floats included. A velocity that became
        // not-a-number would differ even from itself, so it could not pass as unchanged.
        bool operator==(const Snapshot&) const = default;
    };
    // Reads the server's copies alone, since it is the server's state a false claim must not
    // alter. Victim, enemy, crystal, chip and prize may be missing and are recorded as such; the
    // hostile character is dereferenced unchecked and must exist. Positions are not recorded, so a
    // case may move the enemy itself without upsetting the comparison.
    Snapshot Take() const {
        Snapshot s{};
        PlayerMove* target = server.Character(victimId);
        s.victimThere = target != nullptr;
        s.victimHealth = target != nullptr ? target->Health.Value() : -1;
        s.victimScore = target != nullptr ? target->Score.Value() : -1;
        s.hostileHealth = ServerHostile().Health.Value();
        s.hostileScore = ServerHostile().Score.Value();
        s.hostileMissiles = ServerHostile().m_MissilesGranted;
        const Enemy* grunt = server.CopyOf<Enemy>(enemy);
        s.enemyHealth = grunt != nullptr ? grunt->Health.Value() : -1;
        s.enemyNum = server.Match()._enemyNum.Value();
        s.enemyDeaths = server.Match()._enemyDeathNum;
        s.gameOver = server.Match().IsGameOver();
        s.crystalThere = server.CopyOf<Crystal>(crystal) != nullptr;
        s.prizeThere = server.CopyOf<EatAble>(prize) != nullptr;
        const ReplicatedObject* piece = server.runtime->FindSpawned(chip);
        s.chipThere = piece != nullptr;
        s.chipVelocity = piece != nullptr ? piece->Object().GetComponent<RigidBody>()->Velocity() : glm::vec3(-1.0f);
        // The total count catches what the named fields cannot, such as an extra projectile or an
        // object that none of the ids refers to.
        s.objects = server.runtime->SpawnedObjects().size();
        return s;
    }

    CombatPeer server;
    CombatPeer victim;
    CombatPeer hostilePeer;
    // Has to stay below hostilePeer: members are built in the order they are declared and
    // destroyed in reverse, and this one is built from that peer.
    HostileClient hostile{hostilePeer};
    ClientId victimId{};
    ClientId hostileId{};
    // Ids are kept instead of pointers because these objects may be despawned during a case;
    // looking the id up again then yields null and not a dangling pointer.
    NetworkObjectId enemy{}, crystal{}, chip{}, prize{};
    // Stepping frames does not move this clock. A test that wants a new line past the log's limit
    // has to add to it, and a test that leaves it alone sees repeated refusals held back.
    double logSeconds = 0.0;
};

// One forged call: what it claims, sent on the hostile client's own objects.
struct Forgery {
    const char* what;
    const char* logged;  // what the server's log line names
    // Receives the hostile client's own bullet and character, the copies it owns, not the
    // server's.
    std::function<void(const HostileClient&, PlayerBullet& shot, PlayerMove& own, const ForgedCalls&)> send;
};

// Runs the table in order on one fixture, so what a case leaves behind carries over to the next.
// Each entry gets a fresh held bullet, is sent once, and passes only if the snapshot is unchanged
// and exactly one line carries its text.
TEST_F(ForgedCalls, EveryForgedCallIsRefusedChangesNothingAndIsLoggedOnce) {
    const auto shotAt = [](const PlayerBullet& shot) { return shot.GetTransform().Position(); };
    const std::uint64_t victimCharacter = ServerVictim().NetworkObjectId();
    const std::uint64_t ownCharacter = ServerHostile().NetworkObjectId();
    const std::vector<Forgery> forgeries{
        {"a hit on an enemy far from the bullet", "Refused HitEnemyServerRpc",
         [&](const HostileClient& h, PlayerBullet& shot, PlayerMove&, const ForgedCalls&) {
             // The enemy was spawned at (0, 0, 4) and the hostile character stands at (4, 0, -5):
             // 4 units apart in x and 9 in z, about 9.8 in all. The bullet is held near its owner,
             // so it cannot have touched the enemy.
             h.Send(shot, kHitEnemyServerRpc, std::uint64_t{enemy}, std::int32_t{2}, shotAt(shot), kHostileAt,
                    glm::vec3(0.0f, 0.0f, 5.0f), ownCharacter);
         }},
        {"a hit on an enemy on the line of fire, farther than the shot can have flown yet", "Refused HitEnemyServerRpc",
         [&](const HostileClient& h, PlayerBullet& shot, PlayerMove&, const ForgedCalls&) {
             // Uses the server's copy of the bullet to put the enemy exactly ahead of it, so the
             // direction is right and the distance alone is false: 10 units, only a few frames
             // after the shot. The enemy stays there for the cases that follow.
             const PlayerBullet& copy = *server.CopyOf<PlayerBullet>(shot.NetworkObjectId());
             const glm::vec3 farAt = copy.GetTransform().Position() + copy.GetTransform().Forward() * 10.0f;
             Object(server, enemy).transform.SetPosition(farAt);
             h.Send(shot, kHitEnemyServerRpc, std::uint64_t{enemy}, std::int32_t{2}, farAt, kHostileAt, glm::vec3(0.0f),
                    ownCharacter);
         }},
        {"a hit of INT32_MIN damage", "Refused HitEnemyServerRpc",
         [&](const HostileClient& h, PlayerBullet& shot, PlayerMove&, const ForgedCalls&) {
             h.Send(shot, kHitEnemyServerRpc, std::uint64_t{enemy}, kMin, shotAt(shot), kHostileAt, glm::vec3(0.0f), ownCharacter);
         }},
        {"a hit of INT32_MAX damage", "Refused HitEnemyServerRpc",
         [&](const HostileClient& h, PlayerBullet& shot, PlayerMove&, const ForgedCalls&) {
             h.Send(shot, kHitEnemyServerRpc, std::uint64_t{enemy}, kMax, shotAt(shot), kHostileAt, glm::vec3(0.0f), ownCharacter);
         }},
        {"a hit crediting the victim", "Refused HitEnemyServerRpc",
         [&](const HostileClient& h, PlayerBullet& shot, PlayerMove&, const ForgedCalls&) {
             // The last argument names the character that gets the credit. Here it is the
             // victim's, where the other hits pass the sender's own.
             h.Send(shot, kHitEnemyServerRpc, std::uint64_t{enemy}, std::int32_t{2}, shotAt(shot), kHostileAt,
                    glm::vec3(0.0f), victimCharacter);
         }},
        {"a hit on the victim's character as an enemy", "Refused HitEnemyServerRpc",
         [&](const HostileClient& h, PlayerBullet& shot, PlayerMove&, const ForgedCalls&) {
             // The id is real and spawned, but it belongs to a player's character, so a check that
             // the object merely exists would not stop this call.
             h.Send(shot, kHitEnemyServerRpc, victimCharacter, std::int32_t{2}, shotAt(shot), kHostileAt, glm::vec3(0.0f),
                    ownCharacter);
         }},
        {"a hit with a knock-back that is not a number", "Refused HitEnemyServerRpc",
         [&](const HostileClient& h, PlayerBullet& shot, PlayerMove&, const ForgedCalls&) {
             h.Send(shot, kHitEnemyServerRpc, std::uint64_t{enemy}, std::int32_t{2}, shotAt(shot), kHostileAt,
                    glm::vec3(kNaN, 0.0f, kInf), ownCharacter);
         }},
        {"a chip far from the bullet broken", "Refused Box1ExplosioinServerRpc",
         [&](const HostileClient& h, PlayerBullet& shot, PlayerMove&, const ForgedCalls&) {
             h.Send(shot, kBox1ExplosioinServerRpc, std::uint64_t{chip}, shotAt(shot));
         }},
        {"the crystal broken as a chip", "Refused Box1ExplosioinServerRpc",
         [&](const HostileClient& h, PlayerBullet& shot, PlayerMove&, const ForgedCalls&) {
             h.Send(shot, kBox1ExplosioinServerRpc, std::uint64_t{crystal}, shotAt(shot));
         }},
        {"the far crystal shattered", "Refused CrystalExplosioinServerRpc",
         [&](const HostileClient& h, PlayerBullet& shot, PlayerMove&, const ForgedCalls&) {
             h.Send(shot, kCrystalExplosioinServerRpc, std::uint64_t{crystal}, std::int32_t{1});
         }},
        {"a bullet exploding as a missile at the victim", "Refused MissileExplosioinServerRpc",
         [&](const HostileClient& h, PlayerBullet& shot, PlayerMove&, const ForgedCalls&) {
             // FreshShot makes an ordinary bullet by default, so both the kind of projectile and
             // the place of the blast are false here.
             h.Send(shot, kMissileExplosioinServerRpc, kVictimAt);
         }},
        {"the victim's prize eaten from afar", "Refused DestroyPrizeServerRpc",
         [&](const HostileClient& h, PlayerBullet&, PlayerMove& own, const ForgedCalls&) {
             h.Send(own, kDestroyPrizeServerRpc, std::uint64_t{prize});
         }},
        {"the victim's character eaten as a prize", "Refused DestroyPrizeServerRpc",
         [&](const HostileClient& h, PlayerBullet&, PlayerMove& own, const ForgedCalls&) {
             h.Send(own, kDestroyPrizeServerRpc, victimCharacter);
         }},
        {"a far chip pushed", "Refused PushServerRpc",
         [&](const HostileClient& h, PlayerBullet&, PlayerMove& own, const ForgedCalls&) {
             h.Send(own, player_calls::kPushServerRpc, glm::vec3(1.0f, 0.0f, 0.0f), std::uint64_t{chip});
         }},
        {"a push of a thousand", "Refused PushServerRpc",
         [&](const HostileClient& h, PlayerBullet&, PlayerMove& own, const ForgedCalls&) {
             h.Send(own, player_calls::kPushServerRpc, glm::vec3(1000.0f, 0.0f, 0.0f), std::uint64_t{chip});
         }},
        {"a push that is not a number", "Refused PushServerRpc",
         [&](const HostileClient& h, PlayerBullet&, PlayerMove& own, const ForgedCalls&) {
             h.Send(own, player_calls::kPushServerRpc, glm::vec3(kNaN), std::uint64_t{chip});
         }},
        {"a far chip picked up", "Refused PickupObjServerRpc",
         [&](const HostileClient& h, PlayerBullet&, PlayerMove& own, const ForgedCalls&) {
             h.Send(own, kPickupObjServerRpc, std::uint64_t{chip});
         }},
        {"its own health raised without a prize", "Refused SetHealthServerRpc",
         [&](const HostileClient& h, PlayerBullet&, PlayerMove& own, const ForgedCalls&) {
             // SetUp left the server's value at 4 and no prize has been eaten, so nothing the
             // server knows of accounts for a rise to 10.
             h.Send(own, kSetHealthServerRpc, std::int32_t{10});
         }},
        {"its own health raised to INT32_MAX", "Refused SetHealthServerRpc",
         [&](const HostileClient& h, PlayerBullet&, PlayerMove& own, const ForgedCalls&) {
             h.Send(own, kSetHealthServerRpc, kMax);
         }},
        {"a shot from a position that is not a number", "Refused FireServerRpc",
         [&](const HostileClient& h, PlayerBullet&, PlayerMove&, const ForgedCalls&) {
             h.Fire(glm::vec3(kNaN, 0.5f, 0.0f), glm::vec3(0.0f), 1);
         }},
        {"a shot with an infinite rotation", "Refused FireServerRpc",
         [&](const HostileClient& h, PlayerBullet&, PlayerMove&, const ForgedCalls&) {
             h.Fire(kHostileAt, glm::vec3(0.0f, kInf, 0.0f), 1);
         }},
        {"a shot while its bullet flies", "Refused FireServerRpc",
         [&](const HostileClient& h, PlayerBullet&, PlayerMove&, const ForgedCalls&) {
             // Position and rotation are ordinary ones. What stands against this request is the
             // bullet FreshShot has just put in flight.
             h.Fire(kHostileAt + glm::vec3(0.0f, 0.5f, 0.0f), glm::vec3(0.0f), 1);
         }},
        {"a shot of an unknown kind", "Fire request with unknown projectile type",
         [&](const HostileClient& h, PlayerBullet&, PlayerMove&, const ForgedCalls&) { h.Fire(kHostileAt, glm::vec3(0.0f), 3); }},
    };
    for (const Forgery& forgery : forgeries) {
        SCOPED_TRACE(forgery.what);
        // Comes before the log is cleared and the snapshot taken, because ending the old bullet
        // and firing a new one changes the object count and may write lines of its own.
        PlayerBullet& shot = FreshShot();
        // Two seconds on the log's clock take this case past the one-second limit, so a refusal in
        // the previous case cannot hold this one's line back.
        logSeconds += 2.0;
        server.log->Clear();
        const Snapshot before = Take();
        forgery.send(hostile, shot, *hostile.Character(), *this);
        // Gives the call time to arrive and any effect time to show. Comparing straight after the
        // send would pass even if the server accepted the claim.
        Steps(10);
        EXPECT_EQ(Take(), before);
        // Counts only the lines with this case's text, so an unrelated line does no harm. Zero
        // would mean a silent refusal, two a repeated one.
        std::size_t lines = 0;
        for (const auto& line : server.log->lines) lines += line.text.find(forgery.logged) != std::string::npos ? 1 : 0;
        EXPECT_EQ(lines, 1u) << "one line names the refusal";
    }
    // The snapshots compare each case with the one before it; this checks the end result against
    // the full value of 10.
    EXPECT_EQ(ServerVictim().Health.Value(), 10);
    EXPECT_TRUE(hostilePeer.runtime->IsConnectedClient()) << "a refused claim is no reason to drop the client";
}

// A true claim as a slow link delivers it: what the server has of the hostile client's
// character and shot lags behind the owner's, or has moved on since the claim was made.
struct LateClaim {
    const char* what;
    std::function<void(PlayerBullet& shot)> send;
    // True once the claim has had its effect on the server.
    std::function<bool()> taken;
};

TEST_F(ForgedCalls, TrueClaimsThatComeLateAreTakenWithoutARefusal) {
    // Declared outside the table because two lambdas share it by reference: the send of the last
    // case fills it in and its check compares against it.
    NetworkObjectId endedShot{};
    const std::vector<LateClaim> claims{
        {"a hit on an enemy far down the shot's flight, where the server's copy has not come yet",
         [&](PlayerBullet& shot) {
             const PlayerBullet& copy = *server.CopyOf<PlayerBullet>(shot.NetworkObjectId());
             // At 0.02 s a frame, 40 frames are 0.8 s of flight time. That is what tells this
             // claim from the refused one about an enemy 10 units ahead: the server's copy is at
             // the muzzle in both, but here the shot has had time to get there.
             Steps(40);
             // The owner saw its shot reach the enemy 6 units on; the server's copy still stands at the muzzle.
             const glm::vec3 hitAt = copy.GetTransform().Position() + copy.GetTransform().Forward() * 6.0f;
             // The enemy's origin is put 0.5 below the point of the hit, so the claimed point lies
             // above the origin and not exactly on it.
             Object(server, enemy).transform.SetPosition(hitAt - glm::vec3(0.0f, 0.5f, 0.0f));
             // The damage is the shot's own, and the knock-back points along its flight at half
             // its speed, so the values agree with the projectile they are claimed for.
             hostile.Send(shot, kHitEnemyServerRpc, std::uint64_t{enemy}, shot.m_Damage, hitAt, kHostileAt,
                          copy.GetTransform().Forward() * (shot.moveSpeed * 0.5f), ServerHostile().NetworkObjectId());
         },
         [&] { return server.Match()._enemyDeathNum == 1 && ServerHostile().Score.Value() > 0; }},
        {"an apple eaten where the server saw the character most of a second ago, then a stale full health",
         [&](PlayerBullet&) { EatAppleBehind(PlayerMove::kFullHealth); },
         // 4 before, the apple's 3 on top: the stale full value does not undo the damage.
         [&] { return ServerHostile().Health.Value() == 7; }},
        {"the same with a stale low health",
         [&](PlayerBullet&) { EatAppleBehind(1); },
         [&] { return ServerHostile().Health.Value() == 7; }},
        {"a shot asked for right after the last one's end was reported",
         [&](PlayerBullet& shot) {
             // No frame runs between the two calls, so the request is sent while the server may
             // still have the old shot. The server has to deal with the reported end first, or the
             // rule of one projectile in flight would turn the request down.
             shot.DestroyBulletOnClient();
             hostile.Fire(hostile.Character()->gun->transform.Position(), glm::vec3(0.0f, 180.0f, 0.0f), 1);
             endedShot = shot.NetworkObjectId();
         },
         [&] {
             // Asks for a different id, since the old projectile could otherwise still be there
             // and count as the new one.
             const PlayerBullet* now = hostile.Projectile();
             return server.runtime->FindSpawned(endedShot) == nullptr && now != nullptr &&
                    now->NetworkObjectId() != endedShot;
         }},
    };
    for (const LateClaim& claim : claims) {
        SCOPED_TRACE(claim.what);
        PlayerBullet& shot = FreshShot();
        server.log->Clear();
        claim.send(shot);
        EXPECT_TRUE(Until([&] { return claim.taken(); }));
        // Searches for any refusal, not one tied to the case: a claim that had its effect but was
        // also logged as refused would fail here.
        EXPECT_FALSE(server.log->ContainsSubstring("Refused"));
    }
}

// The first request comes from the victim's side with an ordinary shot, the second from the right
// muzzle with a missile the character was never granted. No bullet is in flight in either, so the
// one-projectile rule is not what stops them.
TEST_F(ForgedCalls, ShotsFromAfarAndMissilesNotCollectedSpawnNothing) {
    const std::size_t objects = server.runtime->SpawnedObjects().size();
    for (const auto& [pos, type] : {std::pair{kVictimAt + glm::vec3(0.0f, 0.5f, 0.5f), 1},
                                    std::pair{hostile.Character()->gun->transform.Position(), 2}}) {
        logSeconds += 2.0;
        hostile.Fire(pos, glm::vec3(0.0f), type);
        Steps(10);
        EXPECT_EQ(server.runtime->SpawnedObjects().size(), objects);
        EXPECT_EQ(hostile.Projectile(), nullptr);
    }
    // One warning for each request, which needs the clock moved on before each. The log is not
    // cleared in this test, so a warning during SetUp would be counted as well.
    EXPECT_EQ(server.log->Count(LogLevel::Warning), 2);
}

TEST_F(ForgedCalls, AMissileExplodesOnceAtItsOwnPlaceAndNeverAsABullet) {
    // The hostile client collected one missile, as the server saw.
    ServerHostile().m_MissilesGranted = 1;
    // Firing uses up the grant, as the next line checks: 1 before, 0 after. The snapshot is
    // therefore taken after the shot, or it would differ on that count alone.
    PlayerBullet& missile = FreshShot(BulletType::missile);
    EXPECT_EQ(ServerHostile().m_MissilesGranted, 0);
    const Snapshot before = Take();
    // Three false claims on one missile: a blast at the victim's place, a bullet's hit on the
    // enemy and a bullet's hit on the crystal. They must also not use up the missile's single
    // explosion, since the true blast further down still has to work.
    hostile.Send(missile, kMissileExplosioinServerRpc, kVictimAt);
    hostile.Send(missile, kHitEnemyServerRpc, std::uint64_t{enemy}, std::int32_t{2}, kHostileAt, kHostileAt, glm::vec3(0.0f),
                 ServerHostile().NetworkObjectId());
    hostile.Send(missile, kCrystalExplosioinServerRpc, std::uint64_t{crystal}, std::int32_t{1});
    Steps(10);
    EXPECT_EQ(Take(), before);

    // Its own blast, at its own place, hurts whoever stands there: the hostile client itself.
    const glm::vec3 at = missile.GetTransform().Position();
    hostile.Send(missile, kMissileExplosioinServerRpc, at);
    // Falls from the 4 that SetUp left to 0. The drop also marks the moment the server has
    // accepted the blast, so the second snapshot is taken after it.
    ASSERT_TRUE(Until([&] { return ServerHostile().Health.Value() == 0; }));
    const Snapshot afterBlast = Take();
    logSeconds += 2.0;
    hostile.Send(missile, kMissileExplosioinServerRpc, at);
    Steps(10);
    EXPECT_EQ(Take(), afterBlast) << "once";
    EXPECT_EQ(ServerVictim().Health.Value(), 10);
    // Checks the reason as well as the call's name, because the earlier blast at the victim's
    // place is refused under the same name.
    EXPECT_TRUE(server.log->ContainsSubstring("Refused MissileExplosioinServerRpc from client " + std::to_string(hostileId) +
                                              ": this projectile has hit already"));
}

TEST_F(ForgedCalls, AFloodOfFireRequestsKeepsOneProjectileInFlightAndTheLogShort) {
    const glm::vec3 muzzle = hostile.Character()->gun->transform.Position();
    // Counts on the server, by owner and component, so another client's projectile or any other
    // object of the hostile client is left out.
    const auto inFlight = [&] {
        std::size_t count = 0;
        for (const auto& [id, object] : server.runtime->SpawnedObjects()) {
            count += object->OwnerClientId() == hostileId && object->Object().GetComponent<PlayerBullet>() != nullptr ? 1 : 0;
        }
        return count;
    };
    std::size_t most = 0;
    // Ten bursts of 500 make 5000 requests. The frames are stepped one at a time and counted after
    // each, so a second projectile that lived for a single frame would still raise the peak.
    for (int burst = 0; burst < 10; ++burst) {
        for (int i = 0; i < 500; ++i) hostile.Fire(muzzle, glm::vec3(0.0f, 180.0f, 0.0f), 1);
        for (int frame = 0; frame < 5; ++frame) {
            Steps(1);
            most = std::max(most, inFlight());
        }
    }
    // Exactly 1, not at most 1: a server that refused all the requests would leave the peak at 0
    // and fail too.
    EXPECT_EQ(most, 1u);
    EXPECT_EQ(server.log->Count(LogLevel::Warning), 1) << "a line a second, not a line a request";
}

TEST_F(ForgedCalls, AProjectileItsOwnerNeverReportsOnEndsAfterItsLifetime) {
    PlayerBullet& shot = FreshShot();
    const NetworkObjectId id = shot.NetworkObjectId();
    // Read after FreshShot has waited for the bullet and stepped five more frames, so it is a
    // little later than the real shot. The half second allowed on either side below absorbs that.
    const double firedAt = server.engine->GetTime().time;
    // The bullet is held and its owner reports nothing, so only the server's own lifetime can end
    // it. That has to happen within Until's limit of 10.0.
    ASSERT_TRUE(Until([&] { return server.runtime->FindSpawned(id) == nullptr; }));
    const double lived = server.engine->GetTime().time - firedAt;
    EXPECT_GT(lived, PlayerBullet::kLifetimeSeconds - 0.5);
    EXPECT_LT(lived, PlayerBullet::kLifetimeSeconds + 0.5);
    EXPECT_TRUE(Until([&] { return hostile.Projectile() == nullptr; })) << "taken back on its owner's peer too";
    hostile.Fire(hostile.Character()->gun->transform.Position(), glm::vec3(0.0f), 1);
    EXPECT_TRUE(Until([&] { return hostile.Projectile() != nullptr; })) << "and its character may fire again";
}

// Counts lines, not occurrences, so a line that holds the text twice still counts once.
std::size_t LinesContaining(const CombatPeer& peer, const std::string& text) {
    std::size_t count = 0;
    for (const auto& line : peer.log->lines) count += line.text.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// A transform the owner sends is a claim too: a forged one moves nothing on the server nor on the
// victim's screen, writes one line, and the owner finds itself sent back.
TEST_F(ForgedCalls, AForgedPoseIsNotAppliedNorRelayedAndTheOwnerIsSentBack) {
    PlayerMove& own = *hostile.Character();
    const NetworkObjectId id = own.NetworkObjectId();
    // This reference and the one into the victim's copy are kept for the whole test, so the
    // character must stay spawned on both peers. The wait below makes sure the victim has a copy
    // before it is looked up.
    const Transform& onServer = ServerHostile().GetTransform();
    ASSERT_TRUE(Until([&] { return victim.runtime->FindSpawned(id) != nullptr; }));
    const Transform& onVictim = victim.runtime->FindSpawned(id)->GetTransform();
    const float topSpeed = own.Object().GetComponent<NetworkTransform>()->maxSpeed;
    // The distance the server grants on top of speed times elapsed time: what top speed covers in
    // the slack seconds, plus a fixed length. It is built from the same constants, so the bounds
    // below follow if those are tuned.
    const float slack =
        topSpeed * static_cast<float>(NetworkTransform::kSpeedSlackSeconds) + NetworkTransform::kSpeedSlackDistance;
    struct PoseForgery {
        const char* what;
        int frames;
        std::function<void(Transform&)> forge;  // each frame
    };
    const std::vector<PoseForgery> forgeries{
        {"a jump to 3e38", 1, [](Transform& t) { t.SetPosition({3e38f, 0.0f, -5.0f}); }},
        {"a position that is not a number", 1, [](Transform& t) { t.SetPosition({kNaN, 0.0f, -5.0f}); }},
        {"a 50-unit jump flagged as a jump", 1,
         [](Transform& t) { t.Teleport(kHostileAt + glm::vec3(0.0f, 0.0f, 50.0f), t.Rotation()); }},
        // Across the arena, inside its walls.
        {"a second's glide at three times the top speed", 50,
         [&](Transform& t) { t.SetPosition(t.Position() + glm::vec3(0.0f, 0.0f, 3.0f * topSpeed * 0.02f)); }},
    };
    for (const PoseForgery& forgery : forgeries) {
        SCOPED_TRACE(forgery.what);
        // The last case's held lines counted out, and a second later on the log's clock, so
        // this case's line is written at once.
        logSeconds += 2.0;
        Steps(1);
        logSeconds += 2.0;
        server.log->Clear();
        float farthest = 0.0f;
        // Goes on for 50 frames after the last forged one, so a pose that is applied or relayed
        // late is still caught.
        for (int frame = 0; frame < forgery.frames + 50; ++frame) {
            if (frame < forgery.frames) forgery.forge(own.GetTransform());
            Steps(1);
            // As far as the character can have walked since its last state (a second at most
            // before): written so that a position that is not a number fails.
            const float walkable = slack + topSpeed * (1.0f + 0.02f * static_cast<float>(frame + 1));
            // The bound grows with time: at frame 0 it is the slack plus 1.02 times top speed, at
            // frame 49 the slack plus 2 times. It is applied to the server's copy and the victim's
            // alike, so a pose that the server refused but passed on would also fail.
            const float fromStart = glm::distance(onServer.Position(), kHostileAt);
            ASSERT_TRUE(fromStart <= walkable) << "frame " << frame;
            ASSERT_TRUE(glm::distance(onVictim.Position(), kHostileAt) <= walkable) << "frame " << frame;
            farthest = std::max(farthest, fromStart);
        }
        EXPECT_EQ(LinesContaining(server, "Refused a transform"), 1u) << "one line, however many states";
        // Sent back to the last plausible pose, where the server's copy stands.
        EXPECT_TRUE(Until([&] { return glm::distance(own.GetTransform().Position(), onServer.Position()) < 0.01f; }));
        // The bound is the whole forged path. With a top speed of 5, say, the glide would cover 3
        // * 5 * 0.02 * 50 = 15 units, and the server's copy must stop short of that. For the
        // one-frame jumps it comes to 0.3, so there the copy may hardly move.
        EXPECT_LT(farthest, 3.0f * topSpeed * 0.02f * static_cast<float>(forgery.frames)) << "the glide was cut short";
        // Puts the character back at the point all distances are measured from, so the next
        // forgery starts from zero.
        test_support::PlaceOwned(server, hostilePeer, id, kHostileAt);
        ASSERT_TRUE(Until([&] { return glm::distance(onServer.Position(), kHostileAt) < 0.01f; }));
    }
    // A shot flown faster than shots fly stays where the server last found it.
    hostile.Fire(hostile.Character()->gun->transform.Position(), glm::vec3(0.0f), 1);
    ASSERT_TRUE(Until([&] { return hostile.Projectile() != nullptr; }));
    hostile.HoldProjectile();
    Steps(5);
    ASSERT_NE(hostile.Projectile(), nullptr);
    PlayerBullet& shot = *hostile.Projectile();
    const Transform& shotOnServer = server.runtime->FindSpawned(shot.NetworkObjectId())->GetTransform();
    const glm::vec3 shotAt = shot.GetTransform().Position();
    // The server's copy must have reached the held shot before it is speeded up, or its ordinary
    // catching up would look like movement in the check below.
    ASSERT_TRUE(Until([&] { return glm::distance(shotOnServer.Position(), shotAt) < 0.01f; }));
    logSeconds += 2.0;
    Steps(1);
    logSeconds += 2.0;
    server.log->Clear();
    // Set on the owner's copy only. Eight frames at four times the usual speed carry it 4 * 0.16 =
    // 0.64 times moveSpeed, where an honest shot would cover a quarter of that.
    shot.Object().GetComponent<RigidBody>()->SetVelocity(shot.GetTransform().Forward() * (4.0f * shot.moveSpeed));
    // Short of the wall ahead, where it would end.
    Steps(8);
    // Checked before the position is read: had the shot ended, the reference into the server's
    // copy would no longer be valid.
    ASSERT_NE(server.runtime->FindSpawned(shot.NetworkObjectId()), nullptr);
    EXPECT_LT(glm::distance(shotOnServer.Position(), shotAt), 0.01f);
    const ReplicatedObject* shotOnVictim = victim.runtime->FindSpawned(shot.NetworkObjectId());
    ASSERT_NE(shotOnVictim, nullptr);
    EXPECT_LT(glm::distance(shotOnVictim->GetTransform().Position(), shotAt), 0.01f);
    EXPECT_EQ(LinesContaining(server, "Refused a transform"), 1u);
}

// A shot sends no state between leaving the muzzle and ending at the far wall, a second on:
// the whole flight is in its speed, not in the slack.
TEST_F(ForgedCalls, AShotFlyingAcrossTheArenaIsNeverRefused) {
    server.log->Clear();
    // Unlike in FreshShot, the shot is not held, so it flies freely until it ends.
    hostile.Fire(hostile.Character()->gun->transform.Position(), glm::vec3(0.0f), 1);
    ASSERT_TRUE(Until([&] { return hostile.Projectile() != nullptr; }));
    const NetworkObjectId id = hostile.Projectile()->NetworkObjectId();
    const Transform& onServer = server.runtime->FindSpawned(id)->GetTransform();
    const glm::vec3 muzzle = onServer.Position();
    float farthest = 0.0f;
    ASSERT_TRUE(Until([&] {
        // The lookup comes first because the transform reference dies with the object. Once the
        // shot is gone the condition returns true without touching it.
        if (server.runtime->FindSpawned(id) == nullptr) return true;
        farthest = std::max(farthest, glm::distance(onServer.Position(), muzzle));
        return false;
    }));
    // Shows that the shot really flew. One that ended at the muzzle would also leave no refusal in
    // the log, and the next check would then prove nothing.
    EXPECT_GT(farthest, 8.0f) << "it crossed the arena";
    EXPECT_FALSE(server.log->ContainsSubstring("Refused"));
}

// The spawn the server sends moves the character farther than it walks: it is no refused move.
TEST_F(ForgedCalls, ASpawnTheServerSendsIsTakenUp) {
    SceneObject& point = server.engine->CreateObject("Player Spawn Point");
    // Eight units from where the victim stands, reached in one move and not walked.
    point.transform.SetPosition(kVictimAt + glm::vec3(8.0f, 0.0f, 0.0f));
    server.Match().m_SpawnPoints.push_back(point.SelfRef());
    server.log->Clear();
    ServerVictim().OnGameStart();
    const glm::vec3 spawn = point.transform.Position();
    ASSERT_TRUE(Until([&] { return glm::distance(ServerVictim().GetTransform().Position(), spawn) < 0.01f; }));
    // At 0.02 s a frame this is 1.2 s, long enough for a late refusal or a return to the old place
    // to show before the owner's own copy is checked.
    Steps(60);
    EXPECT_LT(glm::distance(OwnCharacter(victim)->GetTransform().Position(), spawn), 0.01f);
    EXPECT_FALSE(server.log->ContainsSubstring("Refused"));
}

// The extremes of a 32-bit amount neither heal an enemy nor wrap its health around.
TEST(ExtremeDamage, NeitherHealsNorWrapsAnEnemysHealth) {
    CombatPeer host;
    ASSERT_TRUE(host.runtime->StartHost());
    ASSERT_TRUE(test_support::StepUntil({&host}, [&] { return host.Character(0) != nullptr; }));
    Enemy& grunt = *host.Spawn(enemy_templates::kGrunt, {0.0f, 0.0f, 4.0f}).Object().GetComponent<Enemy>();
    grunt.m_BulletPrefab = nullptr;
    host.Step();
    // Called directly on the enemy, past the check that refuses such amounts from a client, so it
    // tests the arithmetic itself. Plain subtraction would give 2 + 2147483648, which does not fit
    // in 32 bits; the health has to stay at 2.
    grunt.TakeDamage(kMin, glm::vec3(0.0f), glm::vec3(0.0f), 0);
    EXPECT_EQ(grunt.Health.Value(), 2);
    EXPECT_FALSE(grunt.m_Death);
    // Plain subtraction gives 2 - 2147483647, which fits but is far below zero. The health must
    // stop at 0, and the death must be counted once.
    grunt.TakeDamage(kMax, glm::vec3(0.0f), glm::vec3(0.0f), 0);
    EXPECT_TRUE(grunt.m_Death);
    EXPECT_EQ(grunt.Health.Value(), 0);
    EXPECT_EQ(host.Match()._enemyDeathNum, 1);
}

}  // namespace
}  // namespace arena
