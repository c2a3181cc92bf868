/*
 * Checks how damage, death and score are decided on the host and what each peer then shows and
 * plays. Most tests change the host's copy of the client's character directly, or send a request
 * as a peer would, and then step both peers until the client's copy agrees. Values on the host can
 * be read right after the call, while those on the client need stepping first. Sounds, the ring,
 * the score text and log lines show which peer reacted, and line counts show that it reacted once.
 */
#include <limits>

#include <gtest/gtest.h>

#include "platform/audio/sound_source.h"
#include "player_test_harness.h"

namespace arena {
namespace {

using player_testing::PlayerPeer;
using player_testing::StepAll;
using player_testing::StepUntil;

// Counted in each peer's log, so it has to follow the wording that is logged there.
constexpr const char* kOwnershipError = "Only the owner can invoke a ServerRpc that requires ownership!";

// A host and one client in the arena; the client's character is the one under test.
class PlayerHealthTest : public ::testing::Test {
protected:
    // Both pointers stand for the character of client id 1: `server` is the host's copy and `own`
    // is the client's.
    void SetUp() override {
        ASSERT_TRUE(player_testing::JoinArena(host, client));
        server = host.Character(1);
        own = client.Character(1);
        // Let the start sounds of the match run out.
        StepAll({&host, &client}, 100);
    }

    bool Settle(const std::function<bool()>& condition) { return StepUntil({&host, &client}, condition); }
    // Waits for a moment when both copies of the client's character hold the value; the host's own
    // character is not looked at.
    bool HealthEverywhere(std::int32_t health) {
        return Settle([&] { return own->Health.Value() == health && server->Health.Value() == health; });
    }
    // The clip is compared too, because prizeAudio plays both the death and the score sound, so
    // playing alone would not tell which one is heard.
    static bool Plays(const Ref<SoundSource>& source, const std::shared_ptr<const SoundClip>& clip) {
        return source->IsPlaying() && source->clip == clip;
    }

    PlayerPeer host;
    PlayerPeer client;
    // Neither pointer owns its character; both point into the peers above and are set in SetUp.
    PlayerMove* server = nullptr;
    PlayerMove* own = nullptr;
};

TEST_F(PlayerHealthTest, DamageIsHeardOnlyByTheOwnerAndLeavesTheRingHidden) {
    server->TakeDamage(2);
    ASSERT_TRUE(HealthEverywhere(8));
    EXPECT_TRUE(own->damageAudio->IsPlaying());
    EXPECT_FALSE(server->damageAudio->IsPlaying());
    EXPECT_FALSE(client.Character(1)->_ring->ActiveSelf());
    EXPECT_FALSE(own->IsDeath);
    EXPECT_FALSE(server->IsDeath);
}

TEST_F(PlayerHealthTest, AFatalHitLeavesZeroKillsOnceAndOnlyTheOwnerHearsTheDeath) {
    // Brings health down from 10 to 3 so that the hit of 4 below overshoots: 3 - 4 would be -1,
    // and 0 must be left.
    server->SetHealthServerRpc(3);
    ASSERT_TRUE(HealthEverywhere(3));
    // Lets the damage sound of the drop to 3 run out. Otherwise it could still be playing at the
    // later check that the fatal hit itself makes no damage sound.
    StepAll({&host, &client}, 100);
    ASSERT_FALSE(own->damageAudio->IsPlaying());

    server->TakeDamage(4);
    // No step lies between the hit and these checks: the host's copy has its new health and its
    // death within the call.
    EXPECT_EQ(server->Health.Value(), 0);
    EXPECT_TRUE(server->IsDeath);
    ASSERT_TRUE(Settle([&] { return own->IsDeath && Plays(own->prizeAudio, own->_die); }));
    EXPECT_EQ(own->Health.Value(), 0);
    EXPECT_FALSE(own->damageAudio->IsPlaying());
    EXPECT_FALSE(Plays(server->prizeAudio, server->_die));
    EXPECT_TRUE(own->_ring->ActiveSelf());
    EXPECT_TRUE(server->_ring->ActiveSelf());
    EXPECT_TRUE(client.Character(1)->_ring->ActiveSelf());
    EXPECT_EQ(host.Lines("Player die"), 1);
    EXPECT_EQ(host.Lines("游戏结束"), 1);
    // The host's own character is alive: the match goes on.
    EXPECT_EQ(host.Lines("没有玩家活着，游戏结束"), 0);

    // A hit on a character already down must not lower the health again or repeat the death and
    // its report, so the counts stay at 1.
    server->TakeDamage(4);
    StepAll({&host, &client}, 5);
    EXPECT_EQ(server->Health.Value(), 0);
    EXPECT_EQ(host.Lines("Player die"), 1);
    EXPECT_EQ(host.Lines("游戏结束"), 1);
}

// The end of the match is marked on the character each peer owns: 0 on the host and 1 on the
// client. The client's copy of character 0 stays unmarked.
TEST_F(PlayerHealthTest, TheLastDeathEndsTheMatchForEveryPeersOwnCharacter) {
    host.Character(0)->TakeDamage(10);
    server->TakeDamage(10);
    EXPECT_EQ(host.Lines("没有玩家活着，游戏结束"), 1);
    ASSERT_TRUE(Settle([&] { return own->_isGameOver; }));
    EXPECT_TRUE(host.Character(0)->_isGameOver);
    EXPECT_FALSE(client.Character(0)->_isGameOver);
}

// Without a prize the owner's request may only lower the health; a rise is refused.
TEST_F(PlayerHealthTest, TheOwnersHealthRequestLowersClampedAndRisesOnlyByAPrize) {
    own->SendServerRpc(player_calls::kSetHealthServerRpc, std::int32_t{4});
    ASSERT_TRUE(HealthEverywhere(4));
    own->SendServerRpc(player_calls::kSetHealthServerRpc, std::int32_t{250});
    // A refused request changes nothing that could be waited for, so a fixed number of steps gives
    // it time to arrive. The single warning shows that it did.
    StepAll({&host, &client}, 10);
    EXPECT_EQ(server->Health.Value(), 4);
    EXPECT_EQ(host.log->Count(LogLevel::Warning), 1);
    // A value below the range is clamped rather than refused: -7 becomes 0, which is also a death.
    own->SendServerRpc(player_calls::kSetHealthServerRpc, std::int32_t{-7});
    ASSERT_TRUE(HealthEverywhere(0));
    EXPECT_TRUE(own->IsDeath);
    EXPECT_TRUE(server->IsDeath);
    EXPECT_TRUE(own->_ring->ActiveSelf());
    own->SendServerRpc(player_calls::kSetHealthServerRpc, std::int32_t{3});
    StepAll({&host, &client}, 10);
    EXPECT_EQ(server->Health.Value(), 0) << "the dead do not rise by their own word";
}

// Each peer tries to set the health of the other's character and finds the error in its own log,
// so the sender itself turns the call down. Being the host gives no exception.
TEST_F(PlayerHealthTest, ARequestForAnotherPlayersCharacterIsRefused) {
    client.Character(0)->SendServerRpc(player_calls::kSetHealthServerRpc, std::int32_t{1});
    host.Character(1)->SendServerRpc(player_calls::kSetHealthServerRpc, std::int32_t{1});
    StepAll({&host, &client}, 5);
    EXPECT_EQ(client.log->Count(kOwnershipError), 1);
    EXPECT_EQ(host.log->Count(kOwnershipError), 1);
    EXPECT_EQ(host.Character(0)->Health.Value(), 10);
    EXPECT_EQ(server->Health.Value(), 10);
}

// The extremes of a 32-bit amount neither heal a character nor wrap its health or score around.
TEST_F(PlayerHealthTest, ExtremeAmountsSaturate) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // Negative damage must not heal, and negating this value would overflow, as 2147483648 does
    // not fit in 32 bits.
    server->TakeDamage(kMin);
    EXPECT_EQ(server->Health.Value(), 10);
    EXPECT_FALSE(server->IsDeath);
    server->AddScore(kMax);
    server->AddScore(kMax);
    EXPECT_EQ(server->Score.Value(), kMax);
    // The first call gives 2147483647 - 2147483648 = -1. The second would pass below the range and
    // has to stop at kMin.
    server->AddScore(kMin);
    server->AddScore(kMin);
    EXPECT_EQ(server->Score.Value(), kMin);
    server->TakeDamage(kMax);
    EXPECT_EQ(server->Health.Value(), 0);
    EXPECT_TRUE(server->IsDeath);
}

TEST_F(PlayerHealthTest, ResetGivesFullHealthAndNoScoreOnEveryCopy) {
    server->AddScore(5);
    server->TakeDamage(10);
    // The client must have seen the death and the score before the reset; otherwise its copy could
    // pass the checks below without ever having changed.
    ASSERT_TRUE(Settle([&] { return own->IsDeath && own->Score.Value() == 5; }));
    server->ResetPlayer();
    ASSERT_TRUE(HealthEverywhere(10));
    ASSERT_TRUE(Settle([&] { return own->Score.Value() == 0; }));
    for (PlayerMove* copy : {server, own}) {
        EXPECT_FALSE(copy->IsDeath);
        EXPECT_FALSE(copy->_ring->ActiveSelf());
        EXPECT_EQ(copy->Score.Value(), 0);
    }
}

TEST_F(PlayerHealthTest, WeaponsFindTheCharacterAsADamageableThatFallsOnce) {
    Damageable* target = server->Object().GetComponent<Damageable>();
    // The lookup by the base type has to find the PlayerMove itself, since weapons know only
    // Damageable.
    ASSERT_EQ(target, static_cast<Damageable*>(server));
    EXPECT_FALSE(target->IsDown());
    DamageHit hit;
    hit.amount = 3;
    hit.shooterId = host.Character(0)->NetworkObjectId();
    // The health goes 10 - 3 = 7, then 7 - 2 = 5, and the blast of 5 further down brings it to
    // exactly 0.
    target->TakeDamage(hit);
    ASSERT_TRUE(HealthEverywhere(7));
    target->TakeBlast(2);
    ASSERT_TRUE(HealthEverywhere(5));
    EXPECT_FALSE(target->IsDown());

    target->TakeBlast(5);
    EXPECT_TRUE(target->IsDown());
    EXPECT_EQ(host.Lines("Player die"), 1);
    EXPECT_EQ(host.Lines("游戏结束"), 1) << "the fall is reported to the match rules";
    target->TakeDamage(hit);
    target->TakeBlast(4);
    EXPECT_EQ(server->Health.Value(), 0);
    EXPECT_EQ(host.Lines("Player die"), 1) << "a fallen character takes no more hits";
    ASSERT_TRUE(Settle([&] { return own->IsDown() && Plays(own->prizeAudio, own->_die); }));
}

TEST_F(PlayerHealthTest, WithoutMatchRulesAFallIsReportedToNobody) {
    host.engine->GetScenes().LoadScene("Lobby");
    // The new scene is in place after this step. The character outlives the change, so `server`
    // can still be used below.
    host.Step();
    ASSERT_EQ(MatchRules::Current(*host.engine), nullptr);
    // The character still dies and logs its own line; only the report to the match is left out.
    server->TakeDamage(10);
    EXPECT_TRUE(server->IsDown());
    EXPECT_EQ(host.Lines("Player die"), 1);
    EXPECT_EQ(host.Lines("游戏结束"), 0);
}

TEST_F(PlayerHealthTest, AScoreGainIsHeardAndShownByTheOwnersDeviceAlone) {
    server->AddScore(5);
    EXPECT_EQ(host.ScoreText(), "分数:0") << "the host's score line is its own player's";
    EXPECT_FALSE(Plays(server->prizeAudio, server->_score));
    ASSERT_TRUE(Settle([&] { return own->Score.Value() == 5; }));
    EXPECT_TRUE(Plays(own->prizeAudio, own->_score));
    EXPECT_EQ(client.ScoreText(), "分数:5");
    EXPECT_EQ(client.engine->GetStore().GetInt(GameManager::kBestScoreKey, 0), 5);

    // The host's own character scores: the host hears and shows it, the client keeps its own.
    host.Character(0)->AddScore(15);
    EXPECT_TRUE(Plays(host.Character(0)->prizeAudio, host.Character(0)->_score));
    // Waits until the 15 has reached the client. Checked earlier, its unchanged text and best
    // score would prove nothing.
    ASSERT_TRUE(Settle([&] { return client.Character(0)->Score.Value() == 15; }));
    EXPECT_EQ(client.ScoreText(), "分数:5");
    EXPECT_EQ(host.ScoreText(), "分数:15");
    EXPECT_FALSE(Plays(client.Character(0)->prizeAudio, client.Character(0)->_score));
    EXPECT_EQ(client.engine->GetStore().GetInt(GameManager::kBestScoreKey, 0), 5);
}

}  // namespace
}  // namespace arena
