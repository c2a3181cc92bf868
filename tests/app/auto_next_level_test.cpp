/*
 * Plays a level to its end and checks that the server moves on by itself after AutoNextLevel's
 * delay, to the next level or to a restart. The first suite has a host that was given the option
 * and one client, the second a dedicated server with two clients that also show a countdown, and a
 * single test covers a host without the option. Levels are ended on the server, and a new match
 * controller id there shows that it has moved on. Score and health are set beforehand to values
 * that tell a carried-over character from a reset one.
 */
#include <gtest/gtest.h>

#include "app/auto_next_level.h"
#include "tests/match/match_harness.h"

namespace arena {
namespace {

using match_testing::Catalogue;
using match_testing::MatchPeer;
using net_testing::StepAll;
using net_testing::StepUntil;

enum class End { Cleared, Lost };

struct Case {
    const char* name;
    std::vector<End> ends;  // in this order, one frame apart
    std::int32_t level;     // the level played once the server has moved on
    const char* line;       // what the server logs when it moves on
    bool reset;             // the characters start again with full health and no score
};

// GoogleTest finds this overload and prints the case by name in its messages instead of dumping
// its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// A host that goes on by itself (--auto-next) and one client in the game scene of level 1 of two, where the
// client's character has scored and been hurt.
class AutoNextLevelTest : public ::testing::TestWithParam<Case> {
protected:
    // Two levels, so that a cleared level 1 has a next one. It is declared before the peers
    // because members are initialised in order and both peers are built from it.
    std::string catalogue = Catalogue({{"11"}, {"3"}});
    MatchPeer host{catalogue};
    MatchPeer client{catalogue};

    void SetUp() override {
        host.engine->AddSystem(std::make_unique<AutoNextLevel>(*host.engine, true));
        ASSERT_TRUE(match_testing::EnterGameScene(host, client));
        // Set on the server's copy of the client's character. Neither value is what a fresh
        // character has, so the test can tell whether it was kept or reset.
        host.Character(1)->Score.SetValue(20);
        host.Character(1)->TakeDamage(4);
    }

    // Ends the level through the server's match controller, by reporting as many kills as a level
    // asks for or by declaring the game over.
    void EndLevel(End end) {
        if (end == End::Cleared) {
            for (int kill = 0; kill < GameManager::kKillsPerLevel; ++kill) host.Match()->AddEnemyDeath();
        } else {
            host.Match()->GameOver();
        }
    }
};

TEST_P(AutoNextLevelTest, TheServerMovesOnOnceTheDelayHasPassed) {
    const Case& c = GetParam();
    // The next controller may take the address of the one it replaces; its id is new.
    const auto controller = [&] { return host.Match() != nullptr ? host.Match()->Object().Id() : kNoObject; };
    // Taken before the level ends; a different id later means that another controller has replaced
    // this one.
    const ObjectId ended = controller();
    // The frame after each end lets the server react before the next one comes, which makes the
    // first end the one that decides.
    for (const End end : c.ends) {
        EndLevel(end);
        StepAll({&host, &client});
    }
    // Looks at the first end only: in ClearedThenLost the later loss must not count, so no game
    // over is awaited there.
    if (!c.ends.empty() && c.ends.front() == End::Lost) {
        ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Match()->IsGameOver(); })) << "the client shows it";
    }
    // Stops half a second short of the delay, turned into frames of 0.02 seconds. The frames
    // already run since the level ended come out of that half second.
    const double wait = AutoNextLevel::kDelaySeconds - 0.5;
    StepAll({&host, &client}, static_cast<int>(wait / 0.02));
    EXPECT_EQ(controller(), ended) << "nothing happens before the delay";
    // With no end the level is still being played. Another 100 frames are 2 seconds, which goes
    // 1.5 seconds past the delay, and still nothing may have moved.
    if (c.ends.empty()) {
        StepAll({&host, &client}, 100);
        EXPECT_EQ(controller(), ended);
        EXPECT_EQ(host.CountLinesContaining("Restarting"), 0u);
        EXPECT_EQ(host.CountLinesContaining("Going on"), 0u);
        return;
    }

    // The level number alone would not do, since a restart plays level 1 again; the changed id
    // shows the move. The id also differs while the server has no controller between scenes, so
    // the client's new match is awaited as well.
    ASSERT_TRUE(StepUntil({&host, &client}, [&] {
        return controller() != ended && client.Match() != nullptr && client.Match()->IsSpawned() &&
               client.Match()->_level.Value() == c.level;
    }));
    EXPECT_EQ(host.CountLines(c.line), 1u);
    EXPECT_EQ(host.Handler().GetLevel(), c.level);
    EXPECT_FALSE(host.Match()->IsGameOver());
    // A carried-over character still lacks the 4 points and keeps its score of 20; a reset one has
    // full health and 0.
    const std::int32_t health = c.reset ? PlayerMove::kFullHealth : PlayerMove::kFullHealth - 4;
    const std::int32_t score = c.reset ? 0 : 20;
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Character(1)->Health.Value() == health; }));
    EXPECT_EQ(client.Character(1)->Score.Value(), score);

    // The new level has not ended, so the server stays on it.
    StepAll({&host, &client}, static_cast<int>((AutoNextLevel::kDelaySeconds + 1.0) / 0.02));
    EXPECT_EQ(host.Handler().GetLevel(), c.level);
    // Still one line after more than a whole further delay, so the move was not repeated.
    EXPECT_EQ(host.CountLines(c.line), 1u);
}

// The two mixed cases expect the same as their first end alone: cleared then lost goes on to level
// 2 with the score kept, lost then cleared restarts level 1 from zero.
INSTANTIATE_TEST_SUITE_P(
    Ends, AutoNextLevelTest,
    ::testing::Values(Case{"Cleared", {End::Cleared}, 2, "Going on to the next level", false},
                      Case{"Lost", {End::Lost}, 1, "Restarting level 1 after the game over", true},
                      Case{"ClearedThenLost", {End::Cleared, End::Lost}, 2, "Going on to the next level", false},
                      Case{"LostThenCleared", {End::Lost, End::Cleared}, 1, "Restarting level 1 after the game over", true},
                      Case{"Playing", {}, 1, "", false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(AutoNextLevel, AHostWithoutTheOptionLeavesItToItsButtons) {
    const std::string catalogue = Catalogue({{"11"}, {"3"}});
    MatchPeer host{catalogue};
    host.engine->AddSystem(std::make_unique<AutoNextLevel>(*host.engine, false));
    ASSERT_TRUE(host.runtime->StartHost());
    host.Handler().RegisterCallbacks();
    host.Handler().SwitchScene("InGame");
    ASSERT_TRUE(StepUntil({&host}, [&] { return host.Match() != nullptr && host.Match()->IsSpawned(); }));
    const ObjectId ended = host.Match()->Object().Id();
    for (int kill = 0; kill < GameManager::kKillsPerLevel; ++kill) host.Match()->AddEnemyDeath();
    // Runs 2 seconds past the delay, long enough for a move to have happened if the option were
    // on.
    StepAll({&host}, static_cast<int>((AutoNextLevel::kDelaySeconds + 2.0) / 0.02));
    EXPECT_EQ(host.Match()->Object().Id(), ended);
    // The button to go on is there, but no countdown beside it, as nothing is going to happen by
    // itself.
    EXPECT_TRUE(host.Shown("Next"));
    EXPECT_FALSE(host.Shown("NextCountdown"));
    EXPECT_EQ(host.CountLines("Going on to the next level"), 0u);
}

// One way for a level to end on a dedicated server, with the countdown the clients must show and
// the state the next level must start in.
struct DedicatedCase {
    const char* name;
    std::int32_t firstLevel;
    End end;
    const char* countdown;   // the label that counts down on every client
    const char* then;        // its text after the seconds
    std::int32_t level;      // the level played once the server has gone on
    bool reset;
};

void PrintTo(const DedicatedCase& c, std::ostream* out) { *out << c.name; }

// A dedicated server (no player of its own) and two clients, whose second character has
// scored and been hurt; the server goes on by itself with no option given.
class DedicatedServerGoesOn : public ::testing::TestWithParam<DedicatedCase> {
protected:
    // As many levels as the game has, all alike, so that the Won case can start on the last one.
    std::string catalogue = Catalogue(std::vector<std::vector<std::string>>(GameManager::kLastLevel, {"3"}));
    MatchPeer server{catalogue};
    MatchPeer first{catalogue};
    MatchPeer second{catalogue};

    void SetUp() override {
        server.engine->AddSystem(std::make_unique<AutoNextLevel>(*server.engine, false));
        net_testing::StartHostWith(server, {&first, &second}, true);
        ASSERT_TRUE(StepUntil({&server, &first, &second}, [&] {
            return first.runtime->IsConnectedClient() && second.runtime->IsConnectedClient();
        }));
        // Must come before the switch, because the game scene starts with the level that is set by
        // then.
        server.Handler().SetLevel(GetParam().firstLevel);
        server.Handler().RegisterCallbacks();
        server.Handler().SwitchScene("InGame");
        // Waits for both clients, since either one may be the last to get its match controller.
        ASSERT_TRUE(StepUntil({&server, &first, &second}, [&] {
            return second.Match() != nullptr && second.Match()->IsSpawned() && first.Match() != nullptr &&
                   first.Match()->IsSpawned();
        }));
        StepAll({&server, &first, &second}, 5);
        // With no player on the server the clients are characters 1 and 2. Only the second one
        // scores, which fixes the order of the final board.
        server.Character(2)->Score.SetValue(20);
        server.Character(2)->TakeDamage(4);
    }
};

TEST_P(DedicatedServerGoesOn, EveryClientSeesTheCountdownAndTheServerGoesOnWhenItEnds) {
    const DedicatedCase& c = GetParam();
    const auto controller = [&] { return server.Match() != nullptr ? server.Match()->Object().Id() : kNoObject; };
    const ObjectId ended = controller();
    if (c.end == End::Cleared) {
        for (int kill = 0; kill < GameManager::kKillsPerLevel; ++kill) server.Match()->AddEnemyDeath();
    } else {
        server.Match()->GameOver();
    }
    // The text a label shows at the start: the whole seconds followed by the case's words. A delay
    // of 10 seconds would read "10" and then those words.
    const std::string full = std::to_string(static_cast<int>(AutoNextLevel::kDelaySeconds)) + c.then;
    // The text changes with each second, so both clients have to be caught while the full count is
    // still showing.
    for (MatchPeer* client : {&first, &second}) {
        ASSERT_TRUE(StepUntil({&server, &first, &second}, [&] { return client->ShownText(c.countdown) == full; }))
            << "the whole delay is counted down from its start";
    }
    // At the last second the old controller must still be there. The explicit limit has to be
    // longer than the whole countdown.
    ASSERT_TRUE(StepUntil({&server, &first, &second}, [&] { return first.ShownText(c.countdown) == std::string("1") + c.then; },
                          20.0));
    EXPECT_EQ(controller(), ended);
    // Clearing the last level wins the game, so the clients show a final screen during the
    // countdown. Player 2 leads with 20 points and player 1 follows with 0, hence the order of
    // both lists.
    if (c.firstLevel == GameManager::kLastLevel) {
        EXPECT_TRUE(first.Match()->IsWon()) << "the next level after the last wins";
        for (MatchPeer* client : {&first, &second}) {
            EXPECT_TRUE(client->Shown("Success")) << "every peer sees the win screen";
            EXPECT_FALSE(client->Shown("BoardBg")) << "the win screen carries the final board";
            EXPECT_EQ(client->LabelText("SuccessBoard"), "1  Player 2\n2  Player 1") << "the final board, best first";
            EXPECT_EQ(client->LabelText("SuccessScores"), "20\n0");
            EXPECT_FALSE(client->Shown("StartOver")) << "the start-over button is the server's";
        }
    }

    ASSERT_TRUE(StepUntil({&server, &first, &second}, [&] {
        return controller() != ended && first.Match() != nullptr && first.Match()->IsSpawned() &&
               second.Match() != nullptr && second.Match()->_level.Value() == c.level;
    }, 20.0));
    EXPECT_EQ(server.Handler().GetLevel(), c.level);
    const std::int32_t health = c.reset ? PlayerMove::kFullHealth : PlayerMove::kFullHealth - 4;
    const std::int32_t score = c.reset ? 0 : 20;
    // Awaited rather than checked at once, because the character's values reach the client
    // separately from the new match.
    ASSERT_TRUE(StepUntil({&server, &first, &second}, [&] { return second.Character(2)->Health.Value() == health; }));
    EXPECT_EQ(second.Character(2)->Score.Value(), score);
    StepAll({&server, &first, &second}, 5);
    for (MatchPeer* client : {&first, &second}) EXPECT_EQ(client->ShownText(c.countdown), "") << "the new level counts nothing";
}

// Won starts on the last level: there is no next one, so the server goes back to level 1 with the
// characters reset, as after a loss.
INSTANTIATE_TEST_SUITE_P(
    Ends, DedicatedServerGoesOn,
    ::testing::Values(DedicatedCase{"Cleared", 1, End::Cleared, "NextCountdown", "秒后进入下一关", 2, false},
                      DedicatedCase{"Lost", 1, End::Lost, "RestartCountdown", "秒后重新开始", 1, true},
                      DedicatedCase{"Won", GameManager::kLastLevel, End::Cleared, "StartOverCountdown", "秒后从第1关重新开始", 1, true}),
    [](const ::testing::TestParamInfo<DedicatedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arena
