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

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// A host with AutoNextLevel and one client in the game scene of level 1 of two, where the
// client's character has scored and been hurt.
class AutoNextLevelTest : public ::testing::TestWithParam<Case> {
protected:
    std::string catalogue = Catalogue({{"11"}, {"3"}});
    MatchPeer host{catalogue};
    MatchPeer client{catalogue};

    void SetUp() override {
        host.engine->AddSystem(std::make_unique<AutoNextLevel>(*host.engine));
        net_testing::StartHostWith(host, {&client});
        ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->IsConnectedClient(); }));
        host.Handler().RegisterCallbacks();
        host.Handler().SwitchScene("InGame");
        ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Match() != nullptr && client.Match()->IsSpawned(); }));
        StepAll({&host, &client}, 5);
        host.Character(1)->Score.SetValue(20);
        host.Character(1)->TakeDamage(4);
    }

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
    const ObjectId ended = controller();
    for (const End end : c.ends) {
        EndLevel(end);
        StepAll({&host, &client});
    }
    if (!c.ends.empty() && c.ends.front() == End::Lost) {
        ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Match()->IsGameOver(); })) << "the client shows it";
    }
    const double wait = AutoNextLevel::kDelaySeconds - 0.5;
    StepAll({&host, &client}, static_cast<int>(wait / 0.02));
    EXPECT_EQ(controller(), ended) << "nothing happens before the delay";
    if (c.ends.empty()) {
        StepAll({&host, &client}, 100);
        EXPECT_EQ(controller(), ended);
        EXPECT_EQ(host.CountLinesContaining("Restarting"), 0u);
        EXPECT_EQ(host.CountLinesContaining("Going on"), 0u);
        return;
    }

    ASSERT_TRUE(StepUntil({&host, &client}, [&] {
        return controller() != ended && client.Match() != nullptr && client.Match()->IsSpawned() &&
               client.Match()->_level.Value() == c.level;
    }));
    EXPECT_EQ(host.CountLines(c.line), 1u);
    EXPECT_EQ(host.Handler().GetLevel(), c.level);
    EXPECT_FALSE(host.Match()->IsGameOver());
    const std::int32_t health = c.reset ? PlayerMove::kFullHealth : PlayerMove::kFullHealth - 4;
    const std::int32_t score = c.reset ? 0 : 20;
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Character(1)->Health.Value() == health; }));
    EXPECT_EQ(client.Character(1)->Score.Value(), score);

    // The new level has not ended, so the server stays on it.
    StepAll({&host, &client}, static_cast<int>((AutoNextLevel::kDelaySeconds + 1.0) / 0.02));
    EXPECT_EQ(host.Handler().GetLevel(), c.level);
    EXPECT_EQ(host.CountLines(c.line), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, AutoNextLevelTest,
    ::testing::Values(Case{"Cleared", {End::Cleared}, 2, "Going on to the next level", false},
                      Case{"Lost", {End::Lost}, 1, "Restarting level 1 after the game over", true},
                      Case{"ClearedThenLost", {End::Cleared, End::Lost}, 2, "Going on to the next level", false},
                      Case{"LostThenCleared", {End::Lost, End::Cleared}, 1, "Restarting level 1 after the game over", true},
                      Case{"Playing", {}, 1, "", false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arena
