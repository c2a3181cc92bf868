/*
 * Plays matches between peers in one process and checks what their labels, stores and logs show.
 * The fixtures bring a host with one client, or a dedicated server alone, into the "InGame" scene;
 * a test then changes state on the serving side and steps the peers together until the replicated
 * result arrives. Loading a level again builds a new GameManager, so tests keep the old pointer to
 * notice the change and call Match() afresh afterwards. The plain tests at the end drive a single
 * peer and start no session.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/match/match_harness.h"

namespace arena {
namespace {

using match_testing::Catalogue;
using match_testing::MatchPeer;
using net_testing::StepAll;
using net_testing::StepUntil;

// Cells are separated by commas and may hold spaces, a leading zero or nothing, so the parsing is
// exercised along with the building. Six cells hold a number, yet nine objects come of them: one
// each of five kinds and four of Crystal2. The rows also differ in length.
const std::vector<std::string> kSmallLevel = {" 1 ,01,3", "5,,7", "11"};

// A host and one client in the game scene of a two-level catalogue.
struct MatchFixture : ::testing::Test {
    // Declared before the peers because members are initialised in order and both constructors
    // read it to write their map files. The lone "3" of the second level yields one Box2.
    std::string catalogue = Catalogue({kSmallLevel, {"3"}});
    MatchPeer host{catalogue};
    MatchPeer client{catalogue};

    void SetUp() override {
        // The size is the number of different piece names, not of pieces: six names stand for the
        // nine objects of level 1. Once this holds the test bodies can rely on replicated pieces.
        // The host's own character belongs to client 0 and the joined peer's to client 1.
        ASSERT_TRUE(match_testing::EnterGameScene(host, client, [&] { return client.PieceCounts().size() == 6; }));
    }
};

TEST_F(MatchFixture, TheServerBuildsTheLevelAndClientsSeeItsObjects) {
    const std::map<std::string, int> expected = {{"Box1(Clone)", 1},    {"Box2(Clone)", 1},     {"Tree2(Clone)", 1},
                                                 {"Barrier(Clone)", 1}, {"Crystal1(Clone)", 1}, {"Crystal2(Clone)", 4}};
    EXPECT_EQ(host.PieceCounts(), expected);
    EXPECT_EQ(client.PieceCounts(), expected) << "the client shows what the server spawned";
    SceneObject* box = host.engine->Find("Box1(Clone)");
    // The host placed this box itself, so its position is compared exactly. The barrier below is
    // read from the client, where it arrived over the network, so it gets a tolerance.
    EXPECT_EQ(box->transform.Position(), glm::vec3(-5.65f, 0.3f, 6.35f));
    SceneObject* barrier = client.engine->Find("Barrier(Clone)");
    EXPECT_NEAR(barrier->transform.Position().x, -4.0f, 1e-3f);
    EXPECT_NEAR(barrier->transform.Position().z, 5.0f, 1e-3f);
    EXPECT_NEAR(barrier->transform.EulerAngles().y, 90.0f, 0.1f);
    EXPECT_EQ(host.Handler().GetCurrentSceneState(), SceneStates::Ingame);
    EXPECT_EQ(client.Handler().GetCurrentSceneState(), SceneStates::Ingame);
    EXPECT_TRUE(host.log->Contains("gamemanager awake"));
    EXPECT_TRUE(host.Match()->m_Discovery->IsServer()) << "the server answers LAN searches during the match";
    EXPECT_FALSE(client.Match()->m_Discovery->IsServer());
}

TEST_F(MatchFixture, TheEnemyCounterShowsTheReplicatedCountOnEveryPeer) {
    for (MatchPeer* peer : {&host, &client}) EXPECT_EQ(peer->LabelText("Enemies"), "敌人30");
    // The death is counted on the server alone. The client makes no call here, so its label can go
    // from 30 to 29 just through the replicated count.
    host.Match()->AddEnemyDeath();
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.LabelText("Enemies") == "敌人29"; }));
    EXPECT_EQ(host.LabelText("Enemies"), "敌人29");
    EXPECT_TRUE(host.log->Contains("1"));
}

TEST_F(MatchFixture, ThirtyKillsShowTheBoardEverywhereAndTheNextLevelButtonOnTheServer) {
    // 29 kills leave 1 enemy, and the ten steps give a board shown too early the time to reach a
    // screen. The 30th kill then has to bring it up on both peers.
    for (int kill = 1; kill <= 29; ++kill) host.Match()->AddEnemyDeath();
    StepAll({&host, &client}, 10);
    EXPECT_EQ(host.Match()->_enemyNum.Value(), 1);
    EXPECT_FALSE(host.Shown("BoardBg"));
    host.Match()->AddEnemyDeath();
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Shown("BoardBg"); }));
    EXPECT_TRUE(host.Shown("BoardBg"));
    EXPECT_TRUE(host.Shown("Next"));
    EXPECT_FALSE(client.Shown("Next")) << "the button belongs to the server's screen";
    // A kill past the goal is still counted: the number goes from 0 to -1 and is not held at zero.
    host.Match()->AddEnemyDeath();
    EXPECT_EQ(host.Match()->_enemyNum.Value(), -1);
}

TEST_F(MatchFixture, NextLevelReloadsTheSceneForEveryoneAndWinsAfterTheLast) {
    host.Match()->NextLevel();
    // The client's old controller is spawned too, so the wait also asks for the new level's label
    // and for a single piece name where level 1 had six.
    ASSERT_TRUE(StepUntil({&host, &client}, [&] {
        return client.Match() != nullptr && client.Match()->IsSpawned() && client.LabelText("Level") == "第2关" &&
               client.PieceCounts().size() == 1;
    }));
    EXPECT_EQ(host.Handler().GetLevel(), 2);
    EXPECT_EQ(host.PieceCounts(), (std::map<std::string, int>{{"Box2(Clone)", 1}}));
    EXPECT_EQ(host.LabelText("Enemies"), "敌人30") << "a new controller counts again";

    // Writing 35 puts the match on its last level without playing there, so NextLevel wins instead
    // of loading a level 36. The handler goes back to level 1 for the next game while this
    // controller keeps 35, so the two numbers differ until a new game is started.
    host.Match()->_level.SetValue(35);
    host.Match()->NextLevel();
    StepAll({&host, &client}, 3);
    EXPECT_TRUE(host.Shown("Success"));
    EXPECT_EQ(host.Handler().GetLevel(), 1);
    EXPECT_EQ(host.Match()->_level.Value(), 35) << "the replicated level keeps its value";
}

TEST_F(MatchFixture, GameOverFreezesTheGameAndShowsRestartOnTheServer) {
    // Both characters have to be down, because SetGameEnd ends the match when nobody is alive and
    // lets it go on otherwise, as TheMatchGoesOnWhileOneCharacterLives shows.
    for (ClientId id : {0u, 1u}) host.Character(id)->TakeDamage(PlayerMove::kFullHealth);
    host.Match()->SetGameEnd();
    EXPECT_TRUE(host.log->Contains("游戏结束"));
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Shown("GameOverBg"); }));
    EXPECT_TRUE(host.log->Contains("没有玩家活着，游戏结束"));
    // On the client, the character it owns gets the flag and its copy of the host's character does
    // not. The end of the match can't be read there from another player's copy.
    EXPECT_TRUE(client.Character(1)->_isGameOver) << "the client's own character stops";
    EXPECT_FALSE(client.Character(0)->_isGameOver);
    EXPECT_TRUE(host.log->Contains("gameover"));
    EXPECT_TRUE(host.Shown("Restart"));
    EXPECT_FALSE(client.Shown("Restart"));
}

TEST_F(MatchFixture, TheBoardSendsEveryConnectedPlayerInClientOrderAndShowsThemRanked) {
    // With 15 and 5, client order and rank order are the same. The won-game test has client 1
    // ahead of the host and tells the two orders apart.
    host.Character(0)->Score.SetValue(15);
    host.Character(1)->Score.SetValue(5);
    EXPECT_EQ(host.Match()->BuildScoreBoard(), "玩家 Player 0      总得分 15 \n玩家 Player 1      总得分 5 \n");
    for (int kill = 0; kill < GameManager::kKillsPerLevel; ++kill) host.Match()->AddEnemyDeath();
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Shown("BoardBg"); }));
    // The client keeps the text as the server built it, names and scores together. The labels
    // split it into ranked names on one side and values on the other, which match line by line.
    EXPECT_EQ(client.Match()->ShownBoard(), host.Match()->BuildScoreBoard());
    EXPECT_EQ(client.LabelText("BoardHeading"), "第1关完成！");
    EXPECT_EQ(client.LabelText("Board"), "1  Player 0\n2  Player 1");
    EXPECT_EQ(client.LabelText("BoardScores"), "15\n5");
}

TEST_F(MatchFixture, TheMatchGoesOnWhileOneCharacterLives) {
    host.Character(0)->TakeDamage(PlayerMove::kFullHealth);
    ASSERT_TRUE(host.Character(0)->IsDeath);
    // The request to end is logged, but with character 1 alive it goes no further. The five steps
    // give a banner sent by mistake the time to reach the client before the checks that none came.
    host.Match()->SetGameEnd();
    StepAll({&host, &client}, 5);
    EXPECT_TRUE(host.log->Contains("游戏结束"));
    EXPECT_FALSE(host.log->Contains("gameover"));
    EXPECT_FALSE(client.Shown("GameOverBg"));
}

TEST_F(MatchFixture, RestartReplaysTheLevelWithEveryCharacterReset) {
    // The 20 points, the 4 lost health and the 3 kills are marks a restart has to wipe: afterwards
    // score, health and deaths must read 0, 10 and 0.
    host.Character(1)->Score.SetValue(20);
    host.Character(1)->TakeDamage(4);
    for (int kill = 0; kill < 3; ++kill) host.Match()->AddEnemyDeath();
    const GameManager* before = host.Match();
    host.Match()->Restart();
    EXPECT_TRUE(host.log->Contains("restart,is server:True"));
    // The client's label may still read 30 from before the kills, so the wait also asks that the
    // host has a different controller.
    ASSERT_TRUE(StepUntil({&host, &client}, [&] {
        return host.Match() != before && client.Match() != nullptr && client.Match()->IsSpawned() &&
               client.LabelText("Enemies") == "敌人30";
    }));
    for (MatchPeer* peer : {&host, &client}) {
        // The character's values are replicated apart from the controller's and may arrive after
        // it, so they get a wait of their own.
        ASSERT_TRUE(StepUntil({&host, &client}, [&] { return peer->Character(1)->Health.Value() == 10; }));
        EXPECT_EQ(peer->Character(1)->Score.Value(), 0);
    }
    EXPECT_EQ(host.Handler().GetLevel(), 1) << "the same level again";
    EXPECT_EQ(host.Match()->_enemyDeathNum, 0);
}

TEST_F(MatchFixture, ScoresAndHealthCarryIntoTheNextLevel) {
    host.Character(1)->Score.SetValue(20);
    host.Character(1)->TakeDamage(4);
    // Level 34 is the last from which NextLevel still loads another. Unlike a restart, this load
    // keeps the 20 points and the 10 - 4 = 6 health. The catalogue holds just two levels, so the
    // wait looks at the level label and not at pieces.
    host.Match()->_level.SetValue(34);
    host.Match()->NextLevel();
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Match() != nullptr && client.LabelText("Level") == "第35关"; }));
    EXPECT_EQ(host.Handler().GetLevel(), 35);
    EXPECT_EQ(client.Character(1)->Score.Value(), 20);
    EXPECT_EQ(client.Character(1)->Health.Value(), 6);
}

TEST_F(MatchFixture, APlayerWhoJoinsDuringALevelSeesItsNumberAndEnemiesLeft) {
    const GameManager* first = host.Match();
    host.Match()->NextLevel();
    // The kills below must go to the controller of level 2, since a count kept by the old one
    // would be lost with it. That is why the new one has to be spawned first.
    ASSERT_TRUE(StepUntil({&host, &client}, [&] {
        return host.Match() != first && host.Match()->IsSpawned() && host.Match()->_level.Value() == 2;
    }));
    // These kills happen before the newcomer connects, so it sees no change of the count. It must
    // learn level 2 and 30 - 4 = 26 enemies from the state it is given on joining.
    for (int kill = 0; kill < 4; ++kill) host.Match()->AddEnemyDeath();
    MatchPeer late{catalogue};
    late.transport->SetConnectionData("127.0.0.1", host.transport->BoundPort());
    ASSERT_TRUE(late.runtime->StartClient());
    ASSERT_TRUE(StepUntil({&host, &client, &late}, [&] { return late.Match() != nullptr && late.Match()->IsSpawned(); }));
    StepAll({&host, &client, &late}, 5);
    EXPECT_EQ(late.LabelText("Level"), "第2关");
    EXPECT_EQ(late.LabelText("Enemies"), "敌人26");
}

TEST_F(MatchFixture, TheControllerIsTheMatchRulesTheActorsReportTo) {
    // Actors report to MatchRules and not to GameManager. Both lookups must lead to the same
    // object, so that what is called on the rules below can be checked through host.Match().
    MatchRules* rules = MatchRules::Current(*host.engine);
    ASSERT_EQ(rules, host.Match());
    rules->EnemyKilled();
    rules->EnemyKilled();
    EXPECT_EQ(rules->EnemiesKilled(), 2);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.LabelText("Enemies") == "敌人28"; }));

    const NetworkObjectId shooter = host.Character(1)->NetworkObjectId();
    // Credits add up, 5 + 2 = 7. The 100 points for an id that names no object go to nobody, and
    // such a call has to be accepted without harm.
    rules->CreditScore(shooter, 5);
    rules->CreditScore(shooter, 2);
    rules->CreditScore(kNoNetworkObject, 100);
    EXPECT_EQ(host.Character(1)->Score.Value(), 7) << "only the shooter is credited";
    EXPECT_EQ(host.Character(0)->Score.Value(), 0);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.LabelText("Score") == "分数:7"; }))
        << "the score reaches the client's view";
    rules->OwnScoreChanged(3);
    EXPECT_EQ(host.LabelText("Score"), "分数:3");

    // The x and z of the given place are kept and the height 4 is replaced by 0.5. The harness
    // offers Apple as the single prize, so the name to look for is certain.
    rules->PrizeToDrop(glm::vec3(2.0f, 4.0f, -1.0f));
    const SceneObject* prize = host.engine->Find("Apple(Clone)");
    ASSERT_NE(prize, nullptr);
    EXPECT_EQ(prize->transform.Position(), glm::vec3(2.0f, 0.5f, -1.0f)) << "prizes lie on the floor";

    // The number tells which kind of crystal broke: 2 leaves the match running and 1 ends it. The
    // order matters, because after the 1 the match is over and the 2 could no longer show that it
    // changes nothing.
    rules->CrystalShattered(2);
    EXPECT_FALSE(host.Match()->IsGameOver()) << "only the core crystal loses the match";
    EXPECT_EQ(rules->JoystickControl(), host.Match()->joystick.Get());
    EXPECT_EQ(rules->FireControl(), host.Match()->joyButton.Get());
    EXPECT_EQ(rules->PickControl(), host.Match()->pickButton.Get());
    rules->CrystalShattered(1);
    EXPECT_TRUE(host.Match()->IsGameOver());
    EXPECT_TRUE(host.log->Contains("gameover"));
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Shown("GameOverBg"); }));
}

TEST_F(MatchFixture, ACharacterDownEndsTheMatchOnceNobodyLives) {
    // The test makes no SetGameEnd call: the falling characters must report by themselves. One
    // falls by TakeDamage and the other by TakeBlast, so both ways of losing health have to lead
    // to the report.
    host.Character(0)->TakeDamage(PlayerMove::kFullHealth);
    EXPECT_TRUE(host.log->Contains("游戏结束")) << "the fallen character reported itself";
    EXPECT_FALSE(host.Match()->IsGameOver());
    host.Character(1)->TakeBlast(PlayerMove::kFullHealth);
    EXPECT_TRUE(host.log->Contains("没有玩家活着，游戏结束"));
    EXPECT_TRUE(host.Match()->IsGameOver());
}

TEST_F(MatchFixture, TheRulesGoWithTheirControllerAndANewOneInstallsItsOwn) {
    int installed = 0;
    int started = 0;
    // Listening begins when the first match is already set up, so one level change must give one
    // install and one start. A count of 2 would mean the new controller had announced itself
    // twice.
    const Subscription onInstalled = MatchRules::OnInstalled(*host.engine).Listen([&] { ++installed; });
    const Subscription onStarted = MatchRules::OnMatchStart(*host.engine).Listen([&] { ++started; });
    const GameManager* first = host.Match();
    host.Match()->NextLevel();
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return host.Match() != nullptr && host.Match() != first; }));
    StepAll({&host, &client}, 3);
    EXPECT_EQ(installed, 1);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(MatchRules::Current(*host.engine), host.Match());

    // The lobby is loaded straight on the host's engine, without the transition handler. The
    // controller goes with its scene, and both lookups must then give null and not a pointer to a
    // destroyed object.
    host.engine->GetScenes().LoadScene("Lobby");
    StepAll({&host}, 2);
    EXPECT_EQ(MatchRules::Current(*host.engine), nullptr) << "no rules between matches";
    EXPECT_EQ(GameManager::Singleton(*host.engine), nullptr);
}

TEST_F(MatchFixture, AWonGameShowsTheWinScreenEverywhereAndTheServersButtonStartsOver) {
    // Client 1 gets more points than the host, so the final board has to reverse client order. The
    // lost health gives StartOver something to put back.
    host.Character(1)->Score.SetValue(20);
    host.Character(1)->TakeDamage(4);
    host.Match()->_level.SetValue(GameManager::kLastLevel);
    // These kills bring up the level's board before the win, so the later check on "BoardBg" shows
    // that the win screen hides it.
    for (int kill = 0; kill < GameManager::kKillsPerLevel; ++kill) host.Match()->AddEnemyDeath();
    host.Match()->NextLevel();
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Shown("Success"); }));
    for (MatchPeer* peer : {&host, &client}) {
        EXPECT_TRUE(peer->Match()->IsWon());
        EXPECT_TRUE(peer->Shown("Success"));
        EXPECT_EQ(peer->LabelText("SuccessBoard"), "1  Player 1\n2  Player 0") << "the final board, best first";
        EXPECT_EQ(peer->LabelText("SuccessScores"), "20\n0");
        EXPECT_FALSE(peer->Shown("BoardBg")) << "the win screen takes the level's board's place";
        EXPECT_FALSE(peer->Shown("StartOverCountdown")) << "a host counts nothing down";
    }
    EXPECT_TRUE(host.Shown("StartOver"));
    EXPECT_FALSE(host.Shown("Next"));
    EXPECT_FALSE(client.Shown("StartOver")) << "the button belongs to the server's screen";

    const GameManager* won = host.Match();
    // Starting over combines two effects: the level goes back to 1, and score and health are
    // reset, which NextLevel leaves alone.
    host.Match()->StartOver();
    ASSERT_TRUE(StepUntil({&host, &client}, [&] {
        return host.Match() != won && client.Match() != nullptr && client.Match()->IsSpawned() &&
               client.LabelText("Level") == "第1关" && !client.Shown("Success");
    }));
    EXPECT_EQ(host.Handler().GetLevel(), 1);
    EXPECT_EQ(host.Match()->_level.Value(), 1);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Character(1)->Health.Value() == PlayerMove::kFullHealth; }));
    EXPECT_EQ(client.Character(1)->Score.Value(), 0) << "a new game";
}

TEST_F(MatchFixture, TheGameOverBannerSaysWhyOnEveryPeer) {
    struct Case {
        const char* name;
        std::function<void()> lose;
        const char* text;
    };
    // The rules are looked up when a case runs, not when the list is made, because the Restart
    // between the cases replaces the controller they belong to.
    const std::vector<Case> cases = {
        {"the core crystal", [&] { MatchRules::Current(*host.engine)->CrystalShattered(1); }, "水晶被打碎了"},
        {"nobody alive",
         [&] {
             // The second fall finds nobody alive and ends the match by itself, so no SetGameEnd
             // call follows.
             for (ClientId id : {0u, 1u}) host.Character(id)->TakeDamage(PlayerMove::kFullHealth);
         },
         "没有角色活着了"},
    };
    for (const Case& c : cases) {
        c.lose();
        for (MatchPeer* peer : {&host, &client}) {
            ASSERT_TRUE(StepUntil({&host, &client}, [&] { return peer->ShownText("GameOverText") == c.text; })) << c.name;
            EXPECT_TRUE(peer->Shown("GameOverBg")) << c.name;
        }
        // The next case needs a running match, so the level is restarted inside the loop. The five
        // steps afterwards let a stale reason turn up on the client before its text is checked to
        // be empty.
        const GameManager* lost = host.Match();
        host.Match()->Restart();
        ASSERT_TRUE(StepUntil({&host, &client}, [&] {
            return host.Match() != lost && client.Match() != nullptr && client.Match()->IsSpawned() &&
                   !client.Shown("GameOverBg");
        }));
        StepAll({&host, &client}, 5);
        EXPECT_EQ(client.ShownText("GameOverText"), "") << "a new level has no banner";
    }
}

TEST_F(MatchFixture, TheScoreLineAndTheBestScoreAreThisPeersOwnPlayers) {
    PersistentStore& hostStore = host.engine->GetStore();
    PersistentStore& clientStore = client.engine->GetStore();
    // A best score from an earlier test would spoil the check for an absent key, and one above 15
    // would keep the new score from being stored.
    for (PersistentStore* store : {&hostStore, &clientStore}) store->DeleteKey("Score");
    MatchRules& rules = *MatchRules::Current(*host.engine);
    // The credit is given on the host, but the store written must be that of the peer that owns
    // character 1.
    rules.CreditScore(host.Character(1)->NetworkObjectId(), 15);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Character(1)->Score.Value() == 15; }));
    StepAll({&host, &client}, 3);
    EXPECT_EQ(client.LabelText("Score"), "分数:15");
    EXPECT_EQ(client.Match()->ShownScore(), 15);
    EXPECT_EQ(clientStore.GetInt("Score"), 15);
    EXPECT_EQ(host.LabelText("Score"), "分数:0") << "the host's own character has not scored";
    EXPECT_FALSE(hostStore.HasKey("Score")) << "another player's score is not this device's best";

    // Now the host's character scores. The 5 also reaches the client as a replicated value and
    // must leave the client's own 15 alone, both in the label and in the store.
    rules.CreditScore(host.Character(0)->NetworkObjectId(), 5);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Character(0)->Score.Value() == 5; }));
    StepAll({&host, &client}, 3);
    EXPECT_EQ(host.LabelText("Score"), "分数:5");
    EXPECT_EQ(hostStore.GetInt("Score"), 5);
    EXPECT_EQ(client.LabelText("Score"), "分数:15");
    EXPECT_EQ(clientStore.GetInt("Score"), 15);
    for (PersistentStore* store : {&hostStore, &clientStore}) store->DeleteKey("Score");
}

TEST_F(MatchFixture, LeavingForTheMenuOnAListeningServerTakesNoClientAlong) {
    host.Handler().ExitAndLoadStartMenu();
    // Ten steps give a scene switch sent by the server the time to reach the client, so its
    // staying in "InGame" means that none was sent.
    StepAll({&host, &client}, 10);
    EXPECT_EQ(host.Handler().GetCurrentSceneState(), SceneStates::Start);
    EXPECT_EQ(host.engine->GetScenes().ActiveSceneName(), "Arena") << "the scene at position 1 of this list";
    EXPECT_EQ(client.engine->GetScenes().ActiveSceneName(), "InGame");
    EXPECT_TRUE(host.runtime->IsListening()) << "the session goes on";
    EXPECT_TRUE(client.runtime->IsConnectedClient());
}

// A dedicated server with a real enemy spawner and no player yet.
struct WaitingServerFixture : ::testing::Test {
    std::string catalogue = Catalogue({kSmallLevel});
    MatchPeer server{catalogue};

    void SetUp() override {
        // Set before the scene is switched, because BuildInGame reads the flag while building; a
        // later change would take effect at the next load.
        server.withSpawner = true;
        ASSERT_TRUE(server.runtime->StartServer());
        server.Handler().RegisterCallbacks();
        server.Handler().SwitchScene("InGame");
        ASSERT_TRUE(StepUntil({&server}, [&] { return server.Match() != nullptr && server.Match()->IsSpawned(); }));
    }

    // Ten seconds of the match go by on the server, with these peers stepped alongside.
    void TenSeconds(std::initializer_list<net_testing::NetPeer*> peers) { StepAll(peers, 500); }
};

TEST_F(WaitingServerFixture, NoEnemyComesUntilAPlayerIsInTheMatchAndTheLevelStartsAfreshForEachNewcomer) {
    // The spawner has ten seconds in which it must stay idle. The waiting line is counted to show
    // it is logged once and not repeated while the server waits.
    TenSeconds({&server});
    EXPECT_EQ(match_testing::EnemiesOn(server), 0);
    EXPECT_TRUE(server.Match()->IsWaitingForPlayers());
    EXPECT_EQ(server.CountLines("Level 1 waits for a player"), 1u);

    // Two rounds show that the cycle repeats: wait, join, play, leave, rebuild. The log keeps the
    // lines of earlier rounds, so the expected counts equal the round number.
    for (int round = 1; round <= 2; ++round) {
        // Held by pointer so that the player can be destroyed in the middle of the round while the
        // server lives on.
        auto player = std::make_unique<MatchPeer>(catalogue);
        player->transport->SetConnectionData("127.0.0.1", server.transport->BoundPort());
        ASSERT_TRUE(player->runtime->StartClient());
        ASSERT_TRUE(StepUntil({&server, player.get()}, [&] { return player->Match() != nullptr && player->Match()->IsSpawned(); }));
        StepAll({&server, player.get()}, 5);
        EXPECT_FALSE(server.Match()->IsWaitingForPlayers());
        EXPECT_EQ(server.Match()->GetEnemyDeathNum(), 0) << "round " << round;
        EXPECT_EQ(player->LabelText("Enemies"), "敌人30") << "round " << round;
        EXPECT_EQ(server.CountLines("A player is in the match: level 1 starts afresh"), static_cast<std::size_t>(round));
        ASSERT_TRUE(StepUntil({&server, player.get()}, [&] { return match_testing::EnemiesOn(*player) >= 2; }))
            << "enemies come once a player is in the match";
        // Leaves a death on this controller, so the 0 expected in round 2 can't be met by carrying
        // the old count along.
        server.Match()->AddEnemyDeath();

        const GameManager* played = server.Match();
        // The player leaves the session before its peer is destroyed. From here the server is
        // stepped alone and must notice the departure and replace its controller.
        player->runtime->Shutdown();
        player.reset();
        ASSERT_TRUE(StepUntil({&server}, [&] {
            return server.Match() != nullptr && server.Match() != played && server.Match()->IsSpawned();
        }, 10.0));
        EXPECT_EQ(server.CountLines("The last player left: level 1 is built anew to wait for a player"),
                  static_cast<std::size_t>(round));
        TenSeconds({&server});
        EXPECT_EQ(match_testing::EnemiesOn(server), 0) << "nothing is left for the next player to walk into";
        EXPECT_TRUE(server.Match()->IsWaitingForPlayers());
    }
}

TEST_F(WaitingServerFixture, ADedicatedServerStoresNoBestScoreAndEachClientItsOwn) {
    MatchPeer first{catalogue};
    MatchPeer second{catalogue};
    for (MatchPeer* client : {&first, &second}) {
        client->transport->SetConnectionData("127.0.0.1", server.transport->BoundPort());
        ASSERT_TRUE(client->runtime->StartClient());
    }
    // A dedicated server has no character of its own, and the two clients get ids 1 and 2. The
    // wait includes character 2 on the server because the credits below dereference both
    // characters.
    ASSERT_TRUE(StepUntil({&server, &first, &second}, [&] {
        return first.Match() != nullptr && first.Match()->IsSpawned() && second.Match() != nullptr &&
               second.Match()->IsSpawned() && server.Character(2) != nullptr;
    }));
    for (MatchPeer* peer : {&server, &first, &second}) peer->engine->GetStore().DeleteKey("Score");
    MatchRules& rules = *MatchRules::Current(*server.engine);
    rules.CreditScore(server.Character(1)->NetworkObjectId(), 10);
    rules.CreditScore(server.Character(2)->NetworkObjectId(), 25);
    // The clients are asked for the other one's score on purpose: once it has arrived, it has had
    // its chance to end up in the wrong label or store.
    ASSERT_TRUE(StepUntil({&server, &first, &second}, [&] {
        return first.Character(2)->Score.Value() == 25 && second.Character(1)->Score.Value() == 10;
    }));
    StepAll({&server, &first, &second}, 3);
    EXPECT_FALSE(server.engine->GetStore().HasKey("Score"));
    EXPECT_EQ(server.Match()->ShownScore(), 0);
    EXPECT_EQ(first.engine->GetStore().GetInt("Score"), 10);
    EXPECT_EQ(first.LabelText("Score"), "分数:10");
    EXPECT_EQ(second.engine->GetStore().GetInt("Score"), 25);
    EXPECT_EQ(second.LabelText("Score"), "分数:25");
    for (MatchPeer* peer : {&server, &first, &second}) peer->engine->GetStore().DeleteKey("Score");
}

TEST(GameManager, MusicFadesFromItsStartVolumeAtAFixedRate) {
    MatchPeer peer(Catalogue({kSmallLevel}));
    peer.engine->GetScenes().LoadScene("InGame");
    peer.Step();
    SoundSource& music = *peer.Match()->gameAudio;
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_NEAR(music.volume, 0.6f, 0.01f);
    // 300 steps of 0.02 s are 6 s, in which the volume falls from 0.6 to 0.3, so the rate is 0.05
    // a second. Another 6 s bring it to 0, where it stays instead of going negative.
    for (int i = 0; i < 300; ++i) peer.Step(0.02);
    EXPECT_NEAR(music.volume, 0.3f, 0.01f);
    for (int i = 0; i < 300; ++i) peer.Step(0.02);
    EXPECT_FLOAT_EQ(music.volume, 0.0f);
}

TEST(GameManager, SpawnPointsComeFromTheEndAndAreHandedOutAgainWhenUsedUp) {
    MatchPeer peer(Catalogue({kSmallLevel}));
    peer.engine->GetScenes().LoadScene("InGame");
    GameManager& match = *peer.Match();
    std::vector<std::string> names;
    // The harness adds A, B and C in that order and the points are taken from the back. The fourth
    // call finds none left, logs that and begins again with C, so a caller still gets a point.
    for (int i = 0; i < 4; ++i) names.push_back(match.ConsumeNextSpawnPoint()->name);
    EXPECT_EQ(names, (std::vector<std::string>{"C", "B", "A", "C"}));
    EXPECT_TRUE(peer.log->ContainsSubstring("spawn points are taken"));
}

TEST(GameManager, SetScoreShowsTheScoreAndKeepsTheBest) {
    MatchPeer peer(Catalogue({kSmallLevel}));
    peer.engine->GetScenes().LoadScene("InGame");
    GameManager& match = *peer.Match();
    PersistentStore& store = peer.engine->GetStore();
    store.DeleteKey("Score");
    match.SetScore(0);
    EXPECT_FALSE(store.HasKey("Score")) << "0 is no better than nothing";
    struct Case {
        int score;
        int best;
    };
    // The cases are a first best, a tie, a better score and a worse one. The label follows the
    // score given, even down to 3, while the store keeps the highest, 26.
    for (const Case& c : {Case{25, 25}, Case{25, 25}, Case{26, 26}, Case{3, 26}}) {
        match.SetScore(c.score);
        EXPECT_EQ(peer.LabelText("Score"), "分数:" + std::to_string(c.score));
        EXPECT_EQ(store.GetInt("Score"), c.best);
    }
    store.DeleteKey("Score");
}

TEST(GameManager, WithoutANetworkRootTheMatchStartStopsEarly) {
    MatchPeer peer(Catalogue({kSmallLevel}));
    // Destroyed before the scene loads, so the match finds no network root when it starts.
    // PieceCounts still works afterwards because it asks for the current runtime and gives an
    // empty map when there is none.
    peer.engine->Destroy(*peer.engine->Find("NetworkManager"));
    peer.engine->GetScenes().LoadScene("InGame");
    peer.Step();
    EXPECT_TRUE(peer.log->Contains("  network manager not find "));
    EXPECT_TRUE(peer.PieceCounts().empty());
}

}  // namespace
}  // namespace arena
