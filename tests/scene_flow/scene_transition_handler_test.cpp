/*
 * Drives the SceneTransitionHandler through launch, scene switches and the return to the menu,
 * with the fixture's session object standing in for the network. Tests set the session's listening
 * flag and client count, raise its loadComplete event by hand, and read back the loads the handler
 * asked of it. Load reports are counted once RegisterCallbacks has run, so the counting tests call
 * it before they raise any.
 */
#include "tests/scene_flow/handler_fixture.h"

namespace arena {
namespace {

using testing::HandlerFixture;

TEST_F(HandlerFixture, LaunchOpensTheStartMenuWithLevelOneAndTheCatalogue) {
    Launch();
    SceneTransitionHandler& handler = Handler();
    EXPECT_EQ(m->engine->GetScenes().ActiveSceneName(), "StartMenu");
    EXPECT_EQ(handler.GetCurrentSceneState(), SceneStates::Init);
    EXPECT_EQ(handler.GetLevel(), 1);
    EXPECT_EQ(handler.GetMapList().mapInfo.size(), 35u);
    EXPECT_EQ(handler.Object().Scene(), kPersistentScene);
    EXPECT_FALSE(m->engine->QuitRequested());
}

TEST_F(HandlerFixture, ASecondHandlerTakesOverAndOpensTheMenuAgain) {
    Launch();
    SceneTransitionHandler* first = &Handler();
    // The Ref turns false once the object is destroyed; the raw pointer is kept for comparing
    // addresses and is not followed after that.
    const Ref<SceneObject> firstObject = MakeRef(&first->Object());
    m->engine->GetScenes().LoadScene("InGame");
    // Loading scene 0 again brings a second handler into being, and the frame stepped below lets
    // the takeover finish.
    m->engine->GetScenes().LoadScene(0);
    m->Step();
    EXPECT_FALSE(firstObject);
    EXPECT_NE(&Handler(), first);
    EXPECT_EQ(m->engine->GetScenes().ActiveSceneName(), "StartMenu");
}

TEST_F(HandlerFixture, SceneStateNotifiesOnEveryAssignment) {
    Launch();
    std::vector<SceneStates> seen;
    Handler().OnSceneStateChanged.Subscribe([&](SceneStates state) { seen.push_back(state); });
    Handler().SetSceneState(SceneStates::Ingame);
    // Setting the same state again must notify again, so listeners can't take a notification as
    // proof of a change.
    Handler().SetSceneState(SceneStates::Ingame);
    EXPECT_EQ(seen, (std::vector<SceneStates>{SceneStates::Ingame, SceneStates::Ingame}));
}

TEST_F(HandlerFixture, SwitchWithoutASessionLoadsHereInTheBackground) {
    Launch();
    Handler().RegisterCallbacks();
    // Brings the count to 1 before the switch; starting from 0, the last check could not tell a
    // kept count from a reset one.
    session.loadComplete.Invoke(0, "InGame", LoadSceneMode::Single);
    Handler().SwitchScene("InGame");
    EXPECT_EQ(m->engine->GetScenes().ActiveSceneName(), "StartMenu") << "a background load finishes next frame";
    m->Step();
    EXPECT_EQ(m->engine->GetScenes().ActiveSceneName(), "InGame");
    EXPECT_TRUE(session.networkLoads.empty());
    EXPECT_EQ(Handler().NumberOfClientLoaded(), 1) << "a local switch leaves the count alone";
}

TEST_F(HandlerFixture, NetworkedSwitchCountsLoadReportsUntilEveryClientIsIn) {
    Launch();
    session.listening = true;
    session.clients = 3;
    Handler().RegisterCallbacks();
    // Leaves a count of 1 from before the switch, which the networked switch has to set back to 0.
    session.loadComplete.Invoke(0, "InGame", LoadSceneMode::Single);
    Handler().SwitchScene("InGame");
    EXPECT_EQ(session.networkLoads, (std::vector<std::string>{"InGame"}));
    EXPECT_EQ(Handler().NumberOfClientLoaded(), 0);
    EXPECT_FALSE(Handler().AllClientsAreLoaded());

    std::vector<std::uint64_t> loaded;
    // The first report arrives while nobody listens to it, and still counts.
    session.loadComplete.Invoke(0, "InGame", LoadSceneMode::Single);
    Handler().OnClientLoadedScene.Subscribe([&](std::uint64_t id) { loaded.push_back(id); });
    session.loadComplete.Invoke(1, "InGame", LoadSceneMode::Single);
    EXPECT_FALSE(Handler().AllClientsAreLoaded());
    session.loadComplete.Invoke(2, "InGame", LoadSceneMode::Single);
    EXPECT_TRUE(Handler().AllClientsAreLoaded());
    // Client 0 reported before the subscription, so the listener saw two ids while the count
    // reached the three that the session has.
    EXPECT_EQ(loaded, (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(HandlerFixture, ExitToTheMenuStopsCountingAndKeepsTheSession) {
    Launch();
    session.listening = true;
    session.clients = 1;
    Handler().RegisterCallbacks();
    Handler().RegisterCallbacks();  // a second registration must not count twice
    int notified = 0;
    Handler().OnClientLoadedScene.Subscribe([&](std::uint64_t) { ++notified; });
    // Puts the engine itself in InGame, so that ending up in StartMenu below is a real change of
    // scene.
    m->engine->GetScenes().LoadScene("InGame");
    Handler().SwitchScene("InGame");
    session.loadComplete.Invoke(0, "InGame", LoadSceneMode::Single);
    // One report after two registrations gives 1; a doubled subscription would give 2.
    EXPECT_EQ(Handler().NumberOfClientLoaded(), 1);

    Handler().ExitAndLoadStartMenu();
    EXPECT_EQ(Handler().GetCurrentSceneState(), SceneStates::Start);
    EXPECT_EQ(m->engine->GetScenes().ActiveSceneName(), "StartMenu");
    EXPECT_EQ(session.loadsHere, std::vector<int>{1}) << "on this device alone";
    EXPECT_EQ(session.networkLoads, std::vector<std::string>{"InGame"});
    EXPECT_FALSE(Handler().OnClientLoadedScene.HasSubscribers());
    EXPECT_FALSE(session.loadComplete.HasSubscribers());
    // A report that comes after the exit finds no subscriber, so both the count and the listener's
    // tally stay at 1.
    session.loadComplete.Invoke(0, "StartMenu", LoadSceneMode::Single);
    EXPECT_EQ(Handler().NumberOfClientLoaded(), 1);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(session.listening);
}

}  // namespace
}  // namespace arena
