/*
 * Checks that what an operator does to the host's match, a jump to a level, an announcement or the
 * next command, reaches the client as well. Each test acts on the host alone and then steps both
 * peers together until the client shows the result. The fixture has to bring both into the game
 * scene first, since the tests use their matches and characters directly.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "app/server_console.h"
#include "platform/core/log.h"
#include "tests/match/match_harness.h"

namespace arena {
namespace {

using match_testing::Catalogue;
using match_testing::MatchPeer;
using net_testing::StepAll;
using net_testing::StepUntil;

// What a server's operator asks of the match controller, seen by a host and one client.
struct OperatorFixture : ::testing::Test {
    std::string catalogue = Catalogue({{"1"}, {"3"}, {"5"}});
    MatchPeer host{catalogue};
    MatchPeer client{catalogue};

    void SetUp() override { ASSERT_TRUE(match_testing::EnterGameScene(host, client)); }
};

TEST_F(OperatorFixture, GoingToALevelLoadsItEverywhereWithEveryCharacterReset) {
    host.Character(1)->Score.SetValue(20);
    host.Character(1)->TakeDamage(4);
    // The jump replaces the match object, so a pointer that differs from this one shows that the
    // host has left the old match.
    const GameManager* before = host.Match();
    host.Match()->GoToLevel(3);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] {
        return host.Match() != before && client.Match() != nullptr && client.LabelText("Level") == "第3关" &&
               client.PieceCounts() == std::map<std::string, int>{{"Tree2(Clone)", 1}};
    }));
    EXPECT_EQ(host.Handler().GetLevel(), 3);
    EXPECT_TRUE(host.log->Contains("Going to level 3"));
    for (MatchPeer* peer : {&host, &client}) {
        // Health is awaited for each peer in turn, because the new level can be showing before the
        // reset value has arrived.
        ASSERT_TRUE(StepUntil({&host, &client}, [&] { return peer->Character(1)->Health.Value() == 10; }));
        EXPECT_EQ(peer->Character(1)->Score.Value(), 0);
    }
}

TEST_F(OperatorFixture, WhatTheOperatorSaysEveryPlayerSeesForSomeSeconds) {
    for (MatchPeer* peer : {&host, &client}) {
        // Both peers need their hidden label in place before the host speaks.
        Label& said = peer->engine->CreateObject("Said").AddComponent<Label>();
        said.Object().SetActive(false);
        peer->Match()->m_SayText = MakeRef(&said);
    }
    host.Match()->Say("十秒后换关");
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.ShownText("Said") == "服务器：十秒后换关"; }));
    EXPECT_EQ(host.ShownText("Said"), "服务器：十秒后换关") << "the host's own player sees it too";
    EXPECT_TRUE(client.log->Contains("The server says: 十秒后换关"));
    // With 0.02 s steps this stops 20 steps short of the limit: 5 seconds would give 230 steps,
    // and the 30 below end 10 steps past it.
    StepAll({&host, &client}, static_cast<int>(GameManager::kSaySeconds / 0.02) - 20);
    EXPECT_TRUE(client.Shown("Said"));
    StepAll({&host, &client}, 30);
    EXPECT_FALSE(client.Shown("Said"));
    EXPECT_FALSE(host.Shown("Said"));
}

TEST_F(OperatorFixture, NextAfterADefeatGetsTheFallenUpWithTheirScoresKept) {
    host.Character(1)->Score.SetValue(15);
    // Both players must fall before the game counts as over.
    for (ClientId id : {ClientId{0}, ClientId{1}}) host.Character(id)->TakeDamage(100);
    ASSERT_TRUE(host.Match()->IsGameOver());
    Log record;
    ServerConsole console(*host.engine, -1, stdout, record);
    EXPECT_EQ(console.Run("next"), std::vector<std::string>{"going on to level 2"});
    ASSERT_TRUE(StepUntil({&host, &client}, [&] {
        return client.Match() != nullptr && client.LabelText("Level") == "第2关" && client.Character(1)->Health.Value() == 10;
    }));
    EXPECT_FALSE(host.Character(0)->IsDeath);
    EXPECT_FALSE(host.Match()->IsGameOver());
    EXPECT_EQ(client.Character(1)->Score.Value(), 15);
}

}  // namespace
}  // namespace arena
