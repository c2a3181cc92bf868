/*
 * Drives an enemy through wandering, being hit, firing, eating, drawing its bar and dying, by
 * stepping real engine peers and then reading the enemy's own fields. Tests that need one peer use
 * LoneEnemy, which starts a host and puts a single enemy at the origin. Tests of what another peer
 * sees use HostAndClient: the change is made on the host, and both peers are stepped until the
 * client's copy, looked up by the same network object id, shows it. Some tests write timers, flags
 * or health directly first, so that the step under test does not depend on chance or on waiting.
 */
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/net_protocol.h"
#include "platform/net/network_transform.h"
#include "platform/net/transform_baselines.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/collision.h"
#include "platform/render/animator.h"
#include "platform/ui/gui_pass.h"
#include "tests/combat/combat_peer.h"

namespace arena {
namespace {

using combat_testing::CombatPeer;
using combat_testing::HostAndClient;
using combat_testing::PrizeName;
using combat_testing::StepUntil;

// A host alone with one plain enemy at the origin.
struct LoneEnemy {
    // The host has to be running before it can spawn, and the closing step means that a test
    // begins with an enemy already one step old. The check is an EXPECT because a fatal ASSERT
    // returns from its function and so cannot be used in a constructor.
    explicit LoneEnemy(float yawDegrees = 180.0f) {
        EXPECT_TRUE(host.runtime->StartHost());
        replicated = &host.Spawn(enemy_templates::kGrunt, {0.0f, 0.0f, 0.0f}, yawDegrees);
        enemy = replicated->Object().GetComponent<Enemy>();
        host.Step();
    }
    Transform& Pose() const { return enemy->GetTransform(); }
    float Yaw() const { return Pose().EulerAngles().y; }

    // Owns the engine that the two pointers below lead into. They are plain borrowed pointers, so
    // a test that runs on past the enemy's removal holds a Ref and asks that instead.
    CombatPeer host;
    ReplicatedObject* replicated = nullptr;
    Enemy* enemy = nullptr;
};

TEST(Enemy, NewHeadingsComeBackThreeEighthsSidewaysTwoEighthsEachAndAheadOneEighth) {
    // Draws are numbered from 1, so draw d is found at table[d - 1]: draws 1 to 3 give 180, 4 and
    // 5 give 90, 6 and 7 give -90, and 8 gives 0.
    const std::array<float, 8> table{180.0f, 180.0f, 180.0f, 90.0f, 90.0f, -90.0f, -90.0f, 0.0f};
    for (int draw = 1; draw <= 8; ++draw) EXPECT_EQ(Enemy::HeadingFor(draw), table[draw - 1]) << draw;

    LoneEnemy lone;
    // A fixed seed makes the counts below the same on every run, so the tolerances cannot fail by
    // bad luck on one run and pass on the next.
    lone.host.engine->GetRandom().Seed(20240611u);
    std::map<int, int> counts;
    constexpr int kDraws = 8000;
    for (int i = 0; i < kDraws; ++i) {
        // A spent timer makes Wander draw a heading on this very call. The new timer then reads
        // exactly 2, so the 0.02 passed in is not taken off in the call that draws.
        lone.enemy->_MoveTime = 0.0f;
        lone.enemy->Wander(0.02f);
        EXPECT_EQ(lone.enemy->_MoveTime, 2.0f);
        const glm::vec3 euler = lone.Pose().EulerAngles();
        ASSERT_NEAR(euler.x, 0.0f, 1e-3f);
        ASSERT_NEAR(euler.z, 0.0f, 1e-3f);
        // A yaw a hair under 360 rounds to 360, and the modulo folds it onto 0, so that the
        // heading straight ahead is not split over two keys. The heading -90 is counted as 270.
        ++counts[static_cast<int>(std::lround(euler.y)) % 360];
    }
    // Has to come before the lookups below, since operator[] on a map adds a missing key with a
    // count of zero and would change the size.
    ASSERT_EQ(counts.size(), 4u);
    // Of 8000 draws 3000 are expected here, and 0.015 allows 120 either way, a little under three
    // standard deviations.
    EXPECT_NEAR(counts[180] / double(kDraws), 3.0 / 8.0, 0.015);
    EXPECT_NEAR(counts[90] / double(kDraws), 2.0 / 8.0, 0.015);
    EXPECT_NEAR(counts[270] / double(kDraws), 2.0 / 8.0, 0.015);
    EXPECT_NEAR(counts[0] / double(kDraws), 1.0 / 8.0, 0.015);

    // With time left the heading stays and the timer runs down.
    const float yaw = lone.Yaw();
    lone.enemy->Wander(0.02f);
    EXPECT_FLOAT_EQ(lone.enemy->_MoveTime, 1.98f);
    EXPECT_EQ(lone.Yaw(), yaw);
}

TEST(Enemy, WandersAtAboutWalkingPace) {
    LoneEnemy lone;
    // Ninety steps of 0.02 seconds are 1.8 seconds: time to reach its pace, yet short of the 2
    // seconds that Wander gives a heading.
    for (int i = 0; i < 90; ++i) lone.host.Step();
    const glm::vec3 velocity = lone.enemy->_Rigidbody->Velocity();
    // Height is left out, so that settling on the floor does not count as walking.
    const float speed = glm::length(glm::vec2(velocity.x, velocity.z));
    EXPECT_GT(speed, 1.2f);
    EXPECT_LT(speed, 1.6f);
    EXPECT_LT(velocity.z, -1.2f) << "along its heading, here back along z";
    EXPECT_NEAR(lone.Pose().Position().y, 0.0f, 0.02f) << "it stands on the floor";
}

// A wandering grunt's states as its copies get them, at the network tick, each coded against
// the last one acknowledged (at once here): walking a heading it costs at most a nudge for its
// position, and only the entries just after a new heading spend more.
TEST(Enemy, AWanderingGruntsPositionCostsAtMostANudgeBetweenItsHeadings) {
    LoneEnemy lone;
    // Held as a Ref because the grunt may be taken away during the run. Get then gives null and
    // the ASSERT in the loop stops the test, where a plain pointer would dangle.
    const Ref<NetworkTransform> watched = MakeRef(lone.enemy->Object().GetComponent<NetworkTransform>());
    // The two ends of a link, without a network between them: the sender keeps what it sent and
    // what was acknowledged, and the receiver only notes the batches so that it can fill in the
    // acknowledgement.
    TransformBaselines sender;
    TransformBaselines receiver;
    const NetworkObjectId id = lone.replicated->NetworkObjectId();
    constexpr double kTick = 0.05;
    double nextTick = 0.0;
    int ticks = 0;
    int entries = 0;
    int headings = 0;
    int costly = 0;
    int walking = 0;
    float heading = lone.Yaw();
    // Twenty seconds: with no walls here the grunt crosses the arena's bounds at about twenty-one
    // and is taken away.
    for (int frame = 0; frame < 1000; ++frame) {
        lone.host.Step();
        const NetworkTransform* live = watched.Get();
        ASSERT_NE(live, nullptr) << "the grunt is still there at frame " << frame;
        const NetworkTransform& sync = *live;
        const double now = lone.host.engine->GetTime().time;
        if (now < nextTick) continue;
        // Moving on by kTick, and not to now + kTick, keeps the average at 20 ticks a second,
        // although frames of 0.02 seconds make the single gaps 0.04 or 0.06.
        nextTick += kTick;
        ++ticks;
        net_protocol::TransformEntry state = sync.OwnerState(now, now).state;
        state.timeMs = net_protocol::BatchTimeMs(now);
        std::uint16_t offset = 0;
        // There is no baseline until a state of this object has been acknowledged. The reference
        // is then null and the entry is coded whole, as a keyframe.
        const TransformBaselines::SentState* baseline = sender.Baseline(id, offset);
        // A tick without a change sends nothing: it counts in ticks but not in entries, which is
        // what lets the comparison of the two after the loop show that the grunt walks.
        if (baseline != nullptr && NetworkTransform::Unchanged({state, now}, {baseline->state, baseline->time})) continue;
        const net_protocol::TransformEntry* reference = baseline != nullptr ? &baseline->state : nullptr;
        const net_protocol::TransformDelta delta = net_protocol::MakeDelta(state, reference, offset);
        // On the wire, in a batch whose shared baseline is the batch before, which held the grunt.
        PayloadWriter writer;
        const NetworkObjectId shared[] = {id};
        net_protocol::EncodeEntry(writer, delta, kNoNetworkObject, offset, shared);
        net_protocol::TransformEntry rebuilt;
        ASSERT_TRUE(net_protocol::ApplyDelta(delta, reference, rebuilt));
        EXPECT_TRUE(net_protocol::SameState(rebuilt, state));
        // The rebuilt entry is recorded, not the state it was made from, because it is what a
        // receiver would hold. The next delta then starts from the same values at both ends.
        sender.RecordSent(rebuilt, now);
        // The sequence number is read while the batch is still open, before CommitBatch closes it,
        // so that the acknowledgement built below names the batch being sent.
        ASSERT_TRUE(receiver.NoteReceived(sender.NextSequence(), state.timeMs));
        sender.CommitBatch({id}, state.timeMs);
        net_protocol::TransformBatchHeader ack;
        receiver.FillAck(ack);
        sender.OnAck(ack.ack, ack.ackBits);
        ++entries;
        const float yaw = lone.Yaw();
        // The remainder takes the short way round: from 270 to 0 the difference is -270, which
        // becomes 90. Drawing the same heading again is no turn, and the one degree of slack
        // ignores rounding.
        const bool turned = std::fabs(std::remainder(yaw - heading, 360.0f)) > 1.0f;
        heading = yaw;
        headings += turned ? 1 : 0;
        const int position = delta.flags & net_protocol::TransformDelta::kPositionMask;
        // The masked bits are compared as a number, so this relies on the codings dearer than a
        // nudge having larger values than kPositionNudge.
        costly += position > net_protocol::TransformDelta::kPositionNudge ? 1 : 0;
        // Walking on, its object and codings take one byte, a nudge one more.
        const int rotation = delta.flags & net_protocol::TransformDelta::kRotationMask;
        if (reference != nullptr && position <= net_protocol::TransformDelta::kPositionNudge &&
            rotation <= net_protocol::TransformDelta::kRotationNudge) {
            // Each comparison adds 1 when it holds, so the limit runs from one byte, with neither
            // coded, to three, with a nudge for both position and rotation.
            EXPECT_LE(writer.Size(), 1u + (position != 0) + (rotation != 0)) << "at frame " << frame;
            ++walking;
        }
    }
    EXPECT_GT(entries, ticks / 2) << "it walks";
    // Twenty seconds at two seconds a heading allow about ten draws, but those that repeat the
    // heading before them are not counted, hence the low bound.
    EXPECT_GE(headings, 3);
    // The keyframe and the first change have no motion to go on; a new heading misleads the
    // prediction of the two entries after it, whose baselines still walked the old one.
    EXPECT_LE(costly, 2 + 2 * headings);
    EXPECT_GT(walking, entries / 2);
}

TEST(Enemy, AHitPushesItBackAndTurnsItToTheShooterForOnePeriodThatASecondHitDoesNotLengthen) {
    LoneEnemy lone;
    Enemy& enemy = *lone.enemy;
    // A fresh grunt would die of the first hit of 2. With 10 it survives both, going to 8 and then
    // 6.
    enemy.Health.SetValue(10);
    const float wanderLeft = enemy._MoveTime;
    const glm::vec3 shooter(5.0f, 0.0f, 0.0f);
    // Taken before the hit, because the knockback moves the enemy and the direction is expected to
    // be reckoned from where it stood when struck.
    const glm::vec3 hitAt = lone.Pose().Position();
    enemy.TakeDamage(2, shooter, {0.0f, 0.0f, 5.0f}, kNoNetworkObject);
    EXPECT_EQ(enemy.Health.Value(), 8);
    EXPECT_EQ(enemy._Rigidbody->Velocity(), glm::vec3(0.0f, 0.0f, 5.0f)) << "knocked back along the shot";
    EXPECT_TRUE(enemy.m_IsTurnPalyer);
    EXPECT_EQ(enemy.m_TurnPlayerDir, shooter - hitAt) << "all three components";

    int steps = 0;
    // Fifty steps are one second, enough to finish the quarter turn from 180 to 90 degrees but
    // well inside the turning period, so the second hit lands while the first still counts.
    for (; steps < 50; ++steps) lone.host.Step();
    EXPECT_NEAR(glm::dot(lone.Pose().Forward(), glm::vec3(1.0f, 0.0f, 0.0f)), 1.0f, 1e-3f) << "facing the first shooter";
    EXPECT_EQ(enemy._MoveTime, wanderLeft) << "no wandering while turning";

    const glm::vec3 second(0.0f, 0.0f, 8.0f);
    enemy.TakeDamage(2, second, glm::vec3(0.0f), kNoNetworkObject);
    EXPECT_EQ(enemy.m_TurnPlayerDir, second - lone.Pose().Position());
    // The limit of 400 steps ends the loop if the flag is never cleared, and the upper bound below
    // then fails the test instead of letting it hang.
    while (enemy.m_IsTurnPalyer && steps < 400) {
        lone.host.Step();
        ++steps;
    }
    // The count includes the 50 steps before the second hit, so about 200 steps, or 4 seconds,
    // pass from the first. Had the second hit restarted the period, it would be about 250.
    EXPECT_GE(steps, 199);
    EXPECT_LE(steps, 202) << "the period runs from the first hit";
    // The timer is back at its full value when the turning ends, so a later hit gets a whole
    // period again.
    EXPECT_EQ(enemy.m_LookPlayerTime, Enemy::m_LookPlayerCD);
    EXPECT_GT(glm::dot(lone.Pose().Forward(), glm::normalize(enemy.m_TurnPlayerDir)), 0.999f) << "facing the second";
    EXPECT_EQ(enemy._MoveTime, wanderLeft);
    lone.host.Step();
    EXPECT_LT(enemy._MoveTime, wanderLeft) << "wandering again";
}

TEST(Enemy, FiresEveryTwoSecondsFromHalfAUnitUpAlongItsFacingAndNeverOnceDead) {
    LoneEnemy lone(90.0f);
    Enemy& enemy = *lone.enemy;
    std::vector<double> fired;
    // Shots are timed by the animation state played with them. The layer is checked so that a
    // state of the same name on another layer does not add a second entry for one shot.
    enemy.Object().GetComponent<Animator>()->statePlayed.Subscribe([&](const std::string& state, int layer) {
        if (state == "fire" && layer == 0) fired.push_back(lone.host.engine->GetTime().time);
    });
    const double start = lone.host.engine->GetTime().time;
    while (enemy.m_MyBullet.Get() == nullptr && lone.host.engine->GetTime().time < start + 3.0) lone.host.Step();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NEAR(fired[0] - start, 2.0, 0.03) << "the first shot two seconds after start";
    SceneObject& shot = *enemy.m_MyBullet;
    EXPECT_EQ(shot.name, CombatPeer::Clone(combat_templates::kEnemyBullet));
    EXPECT_TRUE(shot.GetComponent<ReplicatedObject>()->IsSpawned());
    EXPECT_TRUE(shot.GetComponent<ReplicatedObject>()->destroyWithScene);
    // The exact comparison works because the loop above stops at the step in which the bullet
    // appears, before it has flown on or the enemy has walked away from that spot.
    EXPECT_EQ(shot.transform.Position(), lone.Pose().Position() + glm::vec3(0.0f, 0.5f, 0.0f));
    // glm::quat takes w first, so this is no rotation at all, although the enemy faces 90 degrees:
    // the direction of the shot is in the velocity alone.
    EXPECT_EQ(shot.transform.Rotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    const glm::vec3 velocity = shot.GetComponent<RigidBody>()->Velocity();
    EXPECT_NEAR(glm::length(velocity - lone.Pose().Forward() * enemy.m_BulletSpeed), 0.0f, 1e-4f);

    while (lone.host.engine->GetTime().time < fired[0] + 2.5) lone.host.Step();
    // Stepping to 2.5 seconds after the first shot leaves room for the second, due at 2, and none
    // for a third, due at 4.
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_NEAR(fired[1] - fired[0], 2.0, 0.03);
    enemy.Death();
    // Turns false once the body is destroyed, which ends the loop below. The body lies for two
    // seconds from here, half a second after the second shot, so a third would have come due 1.5
    // seconds into that time.
    const Ref<SceneObject> body = MakeRef(&enemy.Object());
    while (body) lone.host.Step();
    EXPECT_EQ(fired.size(), 2u) << "a dead enemy does not fire while it lies there";
}

TEST(Enemy, EatsEachPrizeOnceByTheTable) {
    struct Case {
        Prize prize;
        std::int32_t health;
        float maxMoveSpeed;
        float moveFore;
        float scale;
    };
    for (const Case& c : {Case{Prize::Apple, 10, 12.0f, 5.0f, 0.5f}, Case{Prize::Cake, 14, 12.0f, 6.0f, 0.5f},
                          Case{Prize::Cola, 10, 20.0f, 7.5f, 0.5f}, Case{Prize::Missile, 20, 10.0f, 10.0f, 0.55f},
                          Case{Prize::Bullet, 2, 10.0f, 5.0f, 0.5f}}) {
        SCOPED_TRACE(static_cast<int>(c.prize));
        // A new host and enemy for each row, so that what one prize changed does not carry over
        // into the next.
        LoneEnemy lone;
        Enemy& enemy = *lone.enemy;
        // Spawned right at the enemy, so that they touch without waiting for it to wander there.
        // The reference dies with the prize, so the Ref on the next line is what the wait looks
        // at.
        EatAble& eaten = *lone.host.Spawn(PrizeName(c.prize), {0.0f, 0.5f, 0.0f}).Object().GetComponent<EatAble>();
        const Ref<SceneObject> prize = MakeRef(&eaten.Object());
        ASSERT_TRUE(StepUntil({&lone.host}, [&] { return !prize; }, 2.0)) << "eaten and destroyed";
        EXPECT_EQ(enemy.m_HealthMax, c.health);
        EXPECT_EQ(enemy.Health.Value(), c.health) << "set, not added";
        EXPECT_FLOAT_EQ(enemy.m_MaxMoveSpeed, c.maxMoveSpeed);
        EXPECT_FLOAT_EQ(enemy.m_MoveFore, c.moveFore);
        EXPECT_EQ(lone.Pose().localScale, glm::vec3(c.scale));

        // One already taken by someone else is left alone.
        EatAble& taken = *lone.host.Spawn(PrizeName(Prize::Cake), lone.Pose().Position() + glm::vec3(0.0f, 0.5f, 0.0f))
                              .Object()
                              .GetComponent<EatAble>();
        // Has to be set before the next step, since the cake already overlaps the enemy and would
        // otherwise be eaten.
        taken._isEat = true;
        for (int i = 0; i < 10; ++i) lone.host.Step();
        EXPECT_FALSE(taken.Object().IsDestroyed());
        // Eating this cake would set 14, which the other rows would notice here. In the cake row
        // the value is 14 already, and the check above tells instead.
        EXPECT_EQ(enemy.m_HealthMax, c.health);
    }
}

// The grey frame and the red fill an enemy drew on this peer in its last frame.
struct Bar {
    GuiRect frame;
    GuiRect fill;
    int drawn = 0;
};
// Picks the bar out of the peer's last frame by the enemy's texture, and tells frame from fill by
// exact colour. A rectangle that was not drawn keeps its default, so callers look at drawn first.
// Enemies sharing one texture would be counted together, which is why the tests using it have a
// single enemy.
Bar BarOf(CombatPeer& peer, const Enemy& enemy) {
    Bar bar;
    for (const GuiPass::Command& command : GuiPass::Of(*peer.engine).Commands()) {
        if (command.kind != GuiPass::Command::Kind::Texture || command.texture != enemy.m_Box) continue;
        ++bar.drawn;
        if (command.color == glm::vec4(0.5f, 0.5f, 0.5f, 1.0f)) bar.frame = command.rect;
        if (command.color == glm::vec4(1.0f, 0.0f, 0.0f, 1.0f)) bar.fill = command.rect;
    }
    return bar;
}

TEST(Enemy, EveryPeerDrawsTheBarAndAClientsFillOutgrowsItsFrameOnceThePrizeRaisesHealth) {
    HostAndClient match;
    ASSERT_TRUE(match.Connect());
    ReplicatedObject& spawned = match.host.Spawn(enemy_templates::kGrunt, {1.0f, 0.0f, 2.0f}, 180.0f);
    const NetworkObjectId id = spawned.NetworkObjectId();
    ASSERT_TRUE(match.Until([&] { return match.client.CopyOf<Enemy>(id) != nullptr; }));
    // The copy exists by now but need not have been drawn yet, and BarOf reads only finished
    // drawing.
    match.Steps(2);
    Enemy& copy = *match.client.CopyOf<Enemy>(id);

    Bar bar = BarOf(match.client, copy);
    ASSERT_EQ(bar.drawn, 2);
    EXPECT_EQ(bar.frame.width, 16.0f) << "a fresh enemy's full bar";
    EXPECT_EQ(bar.frame.height, 15.0f);
    // Eight units for each point of health: 16 for the 2 of a fresh grunt, and 80 further down
    // once the apple has set 10.
    EXPECT_EQ(bar.fill.width, 16.0f);
    EXPECT_EQ(bar.fill.height, 13.0f);
    EXPECT_EQ(bar.fill.x - bar.frame.x, 1.0f);
    EXPECT_EQ(bar.fill.y - bar.frame.y, 1.0f);
    const glm::vec3 point = Camera::Main(*match.client.engine)->WorldToScreenPoint(copy.GetTransform().Position());
    const float height = GuiPass::Of(*match.client.engine).ScreenHeight();
    EXPECT_NEAR(bar.frame.x, point.x + copy.m_ResourceBarsOffset.x - 26.0f, 1e-3f);
    // Screen points count y up from the bottom and the GUI counts down from the top, hence the
    // subtraction. With a height of 600, a point at 200 and an offset of 30, the frame would start
    // at 600 - 230 + 20 = 390.
    EXPECT_NEAR(bar.frame.y, height - (point.y + copy.m_ResourceBarsOffset.y) + 20.0f, 1e-3f);
    EXPECT_EQ(BarOf(match.host, *spawned.Object().GetComponent<Enemy>()).drawn, 2);

    match.host.Spawn(PrizeName(Prize::Apple), spawned.GetTransform().Position() + glm::vec3(0.0f, 0.5f, 0.0f));
    ASSERT_TRUE(match.Until([&] { return copy.Health.Value() == 10; }));
    // The new health has arrived, but the bar of the last frame may have been drawn with the old
    // one, so one more step is taken before reading it.
    match.Steps(1);
    bar = BarOf(match.client, copy);
    EXPECT_EQ(bar.fill.width, 80.0f);
    EXPECT_EQ(bar.frame.width, 16.0f) << "full health changed on the server alone";
    EXPECT_EQ(BarOf(match.host, *spawned.Object().GetComponent<Enemy>()).frame.width, 80.0f);

    spawned.Object().GetComponent<Enemy>()->Death();
    ASSERT_TRUE(match.Until([&] { return copy.m_Death; }));
    match.Steps(1);
    EXPECT_EQ(BarOf(match.client, copy).drawn, 0) << "no bar over a dead enemy";
}

TEST(Enemy, DeathStopsItDropsItsPrizeTurnsOffTheCollidersAndRemovesItAfterTwoSeconds) {
    HostAndClient match;
    ASSERT_TRUE(match.Connect());
    // With a single entry in the list, whichever prize is picked has to be the cola, and the
    // client's clone can be looked up by name.
    match.host.Match().prizePrefab = {match.host.Templates().Find(PrizeName(Prize::Cola))};
    ReplicatedObject& spawned = match.host.Spawn(enemy_templates::kGrunt, {2.0f, 0.0f, 3.0f}, 180.0f);
    Enemy& enemy = *spawned.Object().GetComponent<Enemy>();
    enemy.m_HasPrize = true;
    const NetworkObjectId id = spawned.NetworkObjectId();
    ASSERT_TRUE(match.Until([&] { return match.client.CopyOf<Enemy>(id) != nullptr; }));
    Enemy& copy = *match.client.CopyOf<Enemy>(id);
    std::vector<std::string> played;
    // Subscribed before the death, since a state played earlier would not be reported. The list
    // starts empty here, so the later comparison also shows that nothing but one "die" was played.
    copy.Object().GetComponent<Animator>()->statePlayed.Subscribe(
        [&](const std::string& state, int) { played.push_back(state); });

    enemy.Death();
    const glm::vec3 at = spawned.GetTransform().Position();
    EXPECT_TRUE(enemy.m_Death);
    EXPECT_EQ(enemy.Health.Value(), 0);
    EXPECT_TRUE(spawned.Object().GetComponent<RigidBody>()->isKinematic);
    ASSERT_TRUE(match.Until([&] { return !copy.Object().GetComponent<CapsuleCollider>()->enabled; }));
    EXPECT_TRUE(copy.m_Death);
    EXPECT_EQ(played, std::vector<std::string>{"die"});
    const std::vector<SceneObject*> prizes = match.client.Active(CombatPeer::Clone(PrizeName(Prize::Cola).c_str()));
    ASSERT_EQ(prizes.size(), 1u);
    // Only x and z come from the dead enemy. The height is a fixed 0.5, whatever its own y was.
    EXPECT_EQ(prizes.front()->transform.Position(), glm::vec3(at.x, 0.5f, at.z));
    EXPECT_TRUE(match.Until([&] { return match.client.CountActive(CombatPeer::Clone(combat_templates::kPrizeAppear)) == 1; }))
        << "the prize appears with its effect";
    EXPECT_EQ(match.client.Active(CombatPeer::Clone(combat_templates::kPrizeAppear)).front()->transform.Position(),
              glm::vec3(at.x, 0.5f, at.z));

    enemy.TakeDamage(2, glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f), kNoNetworkObject);
    EXPECT_EQ(enemy.Health.Value(), 0) << "a dead enemy takes no damage";
    // The credit is given in TakeDamage when a hit kills, as the next test shows, so calling Death
    // directly leaves the count alone.
    EXPECT_EQ(match.host.Match()._enemyDeathNum, 0) << "death alone credits nothing";
    EXPECT_FALSE(enemy.m_IsTurnPalyer);

    const double died = match.host.engine->GetTime().time;
    ASSERT_TRUE(match.Until([&] { return match.host.CopyOf<Enemy>(id) == nullptr; }));
    EXPECT_NEAR(match.host.engine->GetTime().time - died, 2.0, 0.05);
    EXPECT_TRUE(match.Until([&] { return match.client.CopyOf<Enemy>(id) == nullptr; }));
}

TEST(Enemy, AKillCreditsItsShooterOrStillCountsWhenTheShooterHasGone) {
    HostAndClient match;
    ASSERT_TRUE(match.Connect());
    PlayerMove& shooter = *match.host.Character(1);
    Enemy& first = *match.host.Spawn(enemy_templates::kGrunt, {0.0f, 0.0f, 0.0f}).Object().GetComponent<Enemy>();
    // A hit of 2 uses up all the health of a fresh grunt, so this one call both kills it and names
    // the shooter.
    first.TakeDamage(2, glm::vec3(0.0f), glm::vec3(0.0f), shooter.NetworkObjectId());
    EXPECT_EQ(shooter.Score.Value(), first.m_Score);
    EXPECT_EQ(match.host.Match()._enemyDeathNum, 1);

    Enemy& second = *match.host.Spawn(enemy_templates::kGrunt, {2.0f, 0.0f, 0.0f}).Object().GetComponent<Enemy>();
    // An id that no object here has, as when the shooter has left: the death is still counted, but
    // there is nobody to give the score to.
    second.TakeDamage(5, glm::vec3(0.0f), glm::vec3(0.0f), 987654321u);
    EXPECT_TRUE(second.m_Death);
    EXPECT_EQ(match.host.Match()._enemyDeathNum, 2);
    EXPECT_EQ(shooter.Score.Value(), 5);
    EXPECT_EQ(match.host.Character(0)->Score.Value(), 0);
    // A level has thirty enemies, and the two deaths leave 28 on the client's counter.
    EXPECT_TRUE(match.Until([&] { return match.client.Match()._enemyNum.Value() == 28; }));
}

TEST(Enemy, NudgesAChipItBumpsButNothingElseAndNotOnceDead) {
    LoneEnemy lone(90.0f);
    Enemy& enemy = *lone.enemy;
    RigidBody& chip = *lone.host.Spawn(combat_testing::kChip, {3.0f, 0.5f, 0.0f}).Object().GetComponent<RigidBody>();
    SceneObject& post = lone.host.Obstacle("Player", {-3.0f, 0.5f, 0.0f});
    RigidBody& postBody = post.AddComponent<RigidBody>();
    // Without this the step below would give the post a falling speed, and the comparison with
    // exactly zero would fail for a reason unrelated to the bump.
    postBody.useGravity = false;
    lone.host.Step();
    // Calls the contact handler directly with a hand-made collision. No physics step runs in
    // between, so a velocity read straight afterwards shows what the handler did.
    const auto bump = [&](SceneObject& other) {
        Collision collision;
        collision.collider = other.GetComponent<Collider>();
        collision.rigidBody = other.GetComponent<RigidBody>();
        enemy.OnCollisionContact(collision);
    };
    bump(chip.Object());
    EXPECT_NEAR(glm::length(chip.Velocity() - lone.Pose().Forward() * 0.05f), 0.0f, 1e-6f);
    bump(post);
    EXPECT_EQ(postBody.Velocity(), glm::vec3(0.0f)) << "characters are not nudged";
    // Clears the first nudge, so that any speed left after the last bump could only come from the
    // dead enemy.
    chip.SetVelocity(glm::vec3(0.0f));
    enemy.Death();
    bump(chip.Object());
    EXPECT_EQ(chip.Velocity(), glm::vec3(0.0f));
}

}  // namespace
}  // namespace arena
