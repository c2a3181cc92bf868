// Leaving a match through the in-game menu, and joins from the start menu that fail: each peer
// is its own engine on the manual clock, over real loopback sockets.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <thread>

#include "app/command_line_session.h"
#include "app/game_scenes.h"
#include "app/in_game_menu.h"
#include "app/start_menu_scene.h"
#include "frontend/join_progress.h"
#include "frontend/menu_notice.h"
#include "platform/input/input_state.h"
#include "platform/net/replicated_object.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "player/player_move.h"
#include "tests/app/start_menu_harness.h"
#include "tests/frontend/front_end_fixture.h"

namespace arena {
namespace {

using testing::Child;
using testing::MenuScene;
using testing::Named;

using Clock = std::chrono::steady_clock;

// Expects the menu to be on its main panel and goes through the multiplayer panel, as a player
// would.
void OpenDirectConnect(MenuScene& scene) {
    scene.ButtonOn(StartMenuScene::kMainPanel, "Multiplayer").Click();
    scene.ButtonOn(StartMenuScene::kMultiPanel, "OpenDirectConnect").Click();
}

TextField& AddressField(MenuScene& scene) {
    return *Child(scene.Panel(StartMenuScene::kDirectConnectBackground), "Address")->GetComponent<TextField>();
}

// Serves (or hosts) from the direct-connect panel on a free loopback port.
void Serve(MenuScene& scene, const char* button) {
    OpenDirectConnect(scene);
    // Port 0 lets the system pick a free port, which callers then read from
    // transport->BoundPort(). Both fields have to be set before the click, because the click
    // starts listening.
    scene.bootstrap->port = 0;
    scene.bootstrap->listenAddress = "127.0.0.1";
    scene.ButtonOn(StartMenuScene::kDirectConnectBackground, button).Click();
}

// Types the address and presses Client. This may start an attempt or only put an error in the
// panel, so the caller checks which one happened.
void Join(MenuScene& scene, const std::string& address) {
    OpenDirectConnect(scene);
    AddressField(scene).text = address;
    scene.ButtonOn(StartMenuScene::kDirectConnectBackground, "Client").Click();
}

// Steps the engines in turn until done() holds, and returns false once the real-time limit has
// passed. Each round moves the manual clocks by 0.02 s and sleeps at least 1 ms so that datagrams
// can cross the loopback; engine time thus runs at most 20 times faster than real time. done() is
// tested before the deadline, so a condition met late can still return true.
template <class Done>
bool RunAll(std::initializer_list<MenuScene*> scenes, Done done, double realSeconds = 5.0) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(realSeconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        for (MenuScene* scene : scenes) scene->m.Run(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Feeds a key press and its release into a single input frame, so the key is not left held and a
// later call counts as a new press. Nothing reacts until the caller steps the engine.
void PressEscape(Engine& engine) {
    InputState& input = InputState::Of(engine);
    input.BeginFrame();
    for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        input.HandleEvent(event);
    }
}

std::string ActiveScene(MenuScene& scene) { return scene.engine().GetScenes().ActiveSceneName(); }

// This and NoticeText look the notice up by name in the start menu's scene, so they are asked
// while that scene is active.
bool NoticeShown(MenuScene& scene) { return Named(scene.engine(), StartMenuScene::kConnectionLost)->ActiveSelf(); }
std::string NoticeText(MenuScene& scene) {
    return Named(scene.engine(), StartMenuScene::kConnectionLost)->GetComponent<Label>()->text;
}

// A server (or host) and a client in its match.
struct Match {
    // The server has to be listening before the client joins, since the client's address is built
    // from the bound port. A constructor cannot use ASSERT, so the outcome is kept in `in` and
    // each test asserts it first.
    explicit Match(const char* start) {
        CommandLineSession::ReturnToMenuWhenTheServerIsLost(client.engine());
        CommandLineSession::ReturnToMenuWhenTheServerIsLost(server.engine());
        Serve(server, start);
        Join(client, "127.0.0.1:" + std::to_string(server.transport->BoundPort()));
        in = RunAll({&server, &client}, [&] {
            // Both ends have to agree: the client may have loaded the scene before the server
            // counts it, and the tests act on either peer straight away.
            return ActiveScene(client) == "InGame" && client.runtime->IsConnectedClient() &&
                   server.runtime->ConnectedClientCount() >= 1;
        });
    }

    // Opens the peer's in-game menu with Escape and presses one of its buttons.
    void Choose(MenuScene& peer, const char* button) {
        PressEscape(peer.engine());
        peer.m.Step();
        InGameMenu* menu = peer.engine().FindFirst<InGameMenu>();
        // A failed ASSERT leaves Choose, not the test that called it; the test goes on and its own
        // expectations then fail as well.
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->IsOpen());
        Child(*Named(peer.engine(), InGameMenu::kPanelName), button)->GetComponent<Button>()->Click();
    }

    // Members are destroyed in reverse order, so the client goes down while the server still
    // exists.
    MenuScene server;
    MenuScene client;
    bool in = false;
};

TEST(InGameMenu, EscapeOpensAndClosesItWhileTheMatchGoesOn) {
    Match match("Server");
    ASSERT_TRUE(match.in);
    InGameMenu* menu = match.client.engine().FindFirst<InGameMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->IsOpen());
    PressEscape(match.client.engine());
    match.client.m.Step();
    EXPECT_TRUE(menu->IsOpen());
    const double before = match.client.engine().GetTime().time;
    match.client.m.Run(0.2);
    EXPECT_GT(match.client.engine().GetTime().time, before);  // nothing paused
    EXPECT_TRUE(match.client.runtime->IsConnectedClient());
    // The gamepad's Start does the same.
    InputState& input = InputState::Of(match.client.engine());
    // Begins a new input frame, so the Start button arrives apart from the Escape press handled
    // before it.
    input.BeginFrame();
    SDL_Event start{};
    start.type = SDL_CONTROLLERBUTTONDOWN;
    start.cbutton.button = SDL_CONTROLLER_BUTTON_START;
    input.HandleEvent(start);
    match.client.m.Step();
    EXPECT_FALSE(menu->IsOpen());
    PressEscape(match.client.engine());
    match.client.m.Step();
    EXPECT_TRUE(menu->IsOpen());
    // Resume closes the menu within the click, so there is no step before the check.
    Child(*Named(match.client.engine(), InGameMenu::kPanelName), "Resume")->GetComponent<Button>()->Click();
    EXPECT_FALSE(menu->IsOpen());
}

TEST(InGameMenu, AClientThatLeavesIsOnTheStartMenuAtOnceAndTheServerSeesItGoWithinASecond) {
    Match match("Server");
    ASSERT_TRUE(match.in);
    // The checks right after this run without a step in between: the click itself has to stop the
    // session and load the start menu.
    match.Choose(match.client, "LeaveMatch");
    EXPECT_FALSE(match.client.runtime->IsListening());
    EXPECT_EQ(ActiveScene(match.client), "StartMenu");
    const auto left = Clock::now();
    ASSERT_TRUE(RunAll({&match.server, &match.client},
                       [&] { return match.server.m.log->Contains("client 1 disconnected"); }, 1.0));
    // RunAll can succeed slightly after its limit, because it tests the condition first. This
    // measures the real time again and holds it to the second.
    EXPECT_LT(Clock::now() - left, std::chrono::seconds(1));
    EXPECT_EQ(match.server.runtime->ConnectedClientCount(), 0u);
    // The client left by its own choice, so its menu shows no notice, and the server's match goes
    // on without it.
    EXPECT_FALSE(NoticeShown(match.client));
    EXPECT_EQ(ActiveScene(match.server), "InGame");
}

TEST(InGameMenu, AHostThatLeavesEndsTheMatchAndItsClientIsToldWithinASecond) {
    Match match("Host");
    ASSERT_TRUE(match.in);
    match.Choose(match.server, "LeaveMatch");
    EXPECT_EQ(ActiveScene(match.server), "StartMenu");
    EXPECT_FALSE(NoticeShown(match.server));
    const auto left = Clock::now();
    // The client is not told to leave here: its return hook, set in Match, has to bring it back to
    // the start menu when the host's session ends.
    ASSERT_TRUE(RunAll({&match.server, &match.client}, [&] { return ActiveScene(match.client) == "StartMenu"; }, 1.0));
    EXPECT_LT(Clock::now() - left, std::chrono::seconds(1));
    match.client.m.Step();
    EXPECT_TRUE(NoticeShown(match.client));
    EXPECT_EQ(NoticeText(match.client), "主机结束了比赛");
    // The log line tells an ended session apart from a connection that merely timed out, which
    // would also lead back to the menu.
    EXPECT_TRUE(match.client.m.log->Contains("The server ended the session"));
}

TEST(InGameMenu, QuitTellsThePeersAndLeavesTheGame) {
    Match match("Server");
    ASSERT_TRUE(match.in);
    match.Choose(match.client, "QuitGame");
    EXPECT_TRUE(match.client.engine().QuitRequested());
    EXPECT_FALSE(match.client.runtime->IsListening());
    // Only the server is stepped. The client has quit and its loop no longer runs, so the server
    // has to notice the departure without further help from it.
    ASSERT_TRUE(RunAll({&match.server}, [&] { return match.server.m.log->Contains("client 1 disconnected"); }, 1.0));
}

TEST(Joining, ToAPortWhereNothingListensShowsConnectingThenTheTimeoutThenAUsableMenu) {
    MenuScene client;
    CommandLineSession::ReturnToMenuWhenTheServerIsLost(client.engine());
    // Shortens the wait for a silent peer to half a second, so that giving up fits well within
    // RunAll's five real seconds. It is set before the join starts.
    client.runtime->peerTimeoutMs = 500;
    const std::uint16_t port = testing::UdpPeer::FreePort();
    Join(client, "127.0.0.1:" + std::to_string(port));
    // The progress panel is checked after one step, while the attempt is still open; it replaces
    // the direct-connect panel but keeps the address in view.
    client.m.Step();
    EXPECT_TRUE(client.Shown(StartMenuScene::kJoinProgress));
    EXPECT_FALSE(client.Shown(StartMenuScene::kDirectConnectPanel));
    EXPECT_EQ(Child(client.Panel(StartMenuScene::kJoinProgress), "Text")->GetComponent<Label>()->text,
              "正在连接 127.0.0.1:" + std::to_string(port) + " …");
    EXPECT_TRUE(Child(client.Panel(StartMenuScene::kJoinProgress), "CancelJoin") != nullptr);

    // A runtime that no longer listens marks the end of the attempt. The step after it gives the
    // menu a frame to swap the progress panel for the notice.
    ASSERT_TRUE(RunAll({&client}, [&] { return !client.runtime->IsListening(); }));
    client.m.Step();
    EXPECT_EQ(ActiveScene(client), "StartMenu");
    EXPECT_TRUE(NoticeShown(client));
    EXPECT_EQ(NoticeText(client), "连接超时：127.0.0.1:" + std::to_string(port) + " 没有回应") << "where it was tried, as the progress said";
    EXPECT_FALSE(client.Shown(StartMenuScene::kJoinProgress));
    EXPECT_TRUE(client.Shown(StartMenuScene::kDirectConnectPanel));
    EXPECT_TRUE(client.Shown(StartMenuScene::kDirectConnectBackground));
    // The menu is usable: closing the panel goes back to the multiplayer panel, and that
    // press was the player's next action, so the notice is gone.
    client.ButtonOn(StartMenuScene::kDirectConnectBackground, "Close").Click();
    // The second flag is the multiplayer panel, the one the direct-connect panel was opened from.
    EXPECT_EQ(client.MenuPanels(), (std::vector<bool>{false, true, false, false}));
    EXPECT_FALSE(NoticeShown(client));
}

TEST(Joining, AServerThatNeverApprovesMakesTheClientGiveUpWithTheTimeoutNotice) {
    MenuScene server;
    Serve(server, "Server");
    ASSERT_TRUE(server.runtime->IsServer());
    // The hook leaves each request pending and nothing settles it later, so the client reaches a
    // live server that neither accepts nor refuses it. That is a different wait from the silent
    // port above.
    server.runtime->SetConnectionApprovalHook(
        [](const ConnectionApprovalRequest&, ConnectionApprovalResponse& response) { response.pending = true; });
    MenuScene client;
    CommandLineSession::ReturnToMenuWhenTheServerIsLost(client.engine());
    Join(client, "127.0.0.1:" + std::to_string(server.transport->BoundPort()));
    client.m.Step();
    ASSERT_TRUE(client.Shown(StartMenuScene::kJoinProgress));
    // The limit follows the approval wait itself plus three seconds of slack, so changing that
    // constant does not break the test.
    ASSERT_TRUE(RunAll({&server, &client}, [&] { return !client.runtime->IsListening(); },
                       SessionManager::kApprovalWaitSeconds + 3.0));
    client.m.Step();
    EXPECT_TRUE(NoticeShown(client));
    // The text names no address and does not say that nobody answered, unlike the notice for a
    // port where nothing listens.
    EXPECT_EQ(NoticeText(client), "连接超时");
    EXPECT_FALSE(client.Shown(StartMenuScene::kJoinProgress));
    EXPECT_TRUE(client.Shown(StartMenuScene::kDirectConnectPanel));
}

TEST(Joining, CancelStopsTheAttemptAndBringsThePanelBack) {
    MenuScene client;
    Join(client, "127.0.0.1:" + std::to_string(testing::UdpPeer::FreePort()));
    client.m.Step();
    ASSERT_TRUE(client.Shown(StartMenuScene::kJoinProgress));
    // Cancelling works within the click: the runtime has stopped and the panel is back before
    // another step.
    client.ButtonOn(StartMenuScene::kJoinProgress, "CancelJoin").Click();
    EXPECT_FALSE(client.runtime->IsListening());
    EXPECT_FALSE(client.Shown(StartMenuScene::kJoinProgress));
    EXPECT_TRUE(client.Shown(StartMenuScene::kDirectConnectBackground));
    // Gives a late notice time to appear. An attempt the player stopped must not be reported as a
    // lost connection.
    client.m.Run(0.1);
    EXPECT_FALSE(NoticeShown(client));
}

TEST(Joining, AServerOfAnotherVersionRefusesAndTheNoticeSaysWhy) {
    MenuScene server;
    MenuScene client;
    CommandLineSession::ReturnToMenuWhenTheServerIsLost(client.engine());
    // Set before the join, so the client asks with version 99 while the server keeps
    // kProtocolVersion. The refusal has to name both numbers, the server's first and then the
    // client's own.
    client.runtime->protocolVersion = 99;
    Serve(server, "Server");
    Join(client, "127.0.0.1:" + std::to_string(server.transport->BoundPort()));
    ASSERT_TRUE(RunAll({&server, &client}, [&] { return !client.runtime->IsListening(); }));
    client.m.Step();
    EXPECT_EQ(ActiveScene(client), "StartMenu");
    EXPECT_EQ(NoticeText(client), "连接被拒绝：游戏版本不同（服务器 " + std::to_string(net_protocol::kProtocolVersion) +
                                      "，本机 99）");
    EXPECT_TRUE(client.Shown(StartMenuScene::kDirectConnectBackground));
}

// Covers a port that is not a number, one above 65535, an address with two colons, a name that
// does not resolve, and a lone dash that is answered like a missing address. The ".invalid" ending
// is reserved, so no real host can have that name.
TEST(Joining, AMalformedOrUnknownAddressIsToldInThePanelWithoutAnAttempt) {
    const struct {
        const char* typed;
        const char* told;
    } cases[] = {
        {"127.0.0.1:abc", "端口应为1到65535之间的数字"},
        {"127.0.0.1:70000", "端口应为1到65535之间的数字"},
        {"1.2.3.4:5:6", "地址格式不对，应为 地址 或 地址:端口"},
        {"no-such-host.invalid", "找不到主机：no-such-host.invalid"},
        {"-", "请输入主机ip"},
    };
    for (const auto& c : cases) {
        // A new scene for each case, so the error text of one cannot satisfy the next.
        MenuScene client;
        Join(client, c.typed);
        EXPECT_FALSE(client.runtime->IsListening()) << c.typed;
        EXPECT_EQ(Child(client.Panel(StartMenuScene::kDirectConnectBackground), "Error")->GetComponent<Label>()->text,
                  c.told);
        EXPECT_TRUE(client.Shown(StartMenuScene::kDirectConnectBackground)) << c.typed;
        // The error is there without a step; this one would bring up the progress panel if an
        // attempt had been started after all.
        client.m.Step();
        EXPECT_FALSE(client.Shown(StartMenuScene::kJoinProgress)) << c.typed;
    }
}

TEST(MenuNotice, GoesAwayAfterSomeSecondsAndNeverFollowsOntoTheNextScreen) {
    MenuScene scene;
    StartMenuScene::NoteConnectionLost(scene.engine(), {SessionEndCause::TimedOut, 0});
    EXPECT_TRUE(NoticeShown(scene));
    EXPECT_EQ(NoticeText(scene), "连接超时");
    // The two runs bracket the limit: the notice is still there at kSeconds - 0.5 and gone at
    // kSeconds + 0.5.
    scene.m.Run(MenuNotice::kSeconds - 0.5);
    EXPECT_TRUE(NoticeShown(scene));
    scene.m.Run(1.0);
    EXPECT_FALSE(NoticeShown(scene));

    // One for a menu not built yet shows on that menu only.
    scene.engine().GetScenes().LoadScene("InGame");
    // The start menu is not loaded now, so the notice has to wait for it. The 16 passed with the
    // cause is the player limit quoted in the text.
    StartMenuScene::NoteConnectionLost(scene.engine(), {SessionEndCause::ServerFull, 16});
    scene.engine().GetScenes().LoadScene("StartMenu");
    EXPECT_EQ(NoticeText(scene), "连接被拒绝：服务器已满（最多 16 人）");
    EXPECT_TRUE(NoticeShown(scene));
    // Loading the menu a second time shows that the waiting notice was used up by the first.
    scene.engine().GetScenes().LoadScene("StartMenu");
    EXPECT_FALSE(NoticeShown(scene));
    // A session the player ended is no news.
    StartMenuScene::NoteConnectionLost(scene.engine(), {SessionEndCause::Left, 0});
    EXPECT_FALSE(NoticeShown(scene));
}

// The real scenes: the name each player typed is its character's name on every peer.
TEST(PlayerName, TheServerNamesEveryCharacterForAllPeers) {
    struct Peer {
        // The discovery port and loopback broadcast address are put in place before the scenes are
        // registered and loaded, so the peers use them instead of the defaults. The runtime is
        // looked up last, after a few frames of the first scene.
        explicit Peer(std::uint16_t discoveryPort) : m(ARENA_DATA_DIR) {
            m.engine->PerEngine<LanDiscoveryOverrides>() = {discoveryPort, std::string("127.255.255.255")};
            GameScenes::Register(*m.engine);
            m.engine->GetScenes().LoadScene(0);
            m.Run(0.06);
            runtime = NetworkRuntime::Current(*m.engine);
        }
        // Takes the client ids from the host's list but the player objects from this peer's own
        // runtime. The order is therefore the same on each peer, while the names are what this
        // peer has received. "?" stands for a character that is not there yet.
        std::vector<std::string> Names() {
            std::vector<std::string> names;
            for (const NetworkClient& client : host->runtime->ConnectedClientsList()) {
                const ReplicatedObject* object = runtime->GetPlayerObject(client.clientId);
                const PlayerMove* move = object != nullptr ? object->Object().GetComponent<PlayerMove>() : nullptr;
                names.push_back(move != nullptr ? move->PlayerName.Value().ToString() : "?");
            }
            return names;
        }
        testing::ManualEngine m;
        NetworkRuntime* runtime = nullptr;
        // A peer is its own host until told otherwise; the two clients are pointed at the real one
        // before Names is called on them.
        Peer* host = this;
    };
    const std::uint16_t discovery = testing::UdpPeer::FreePort();
    Peer host(discovery);
    Peer kim(discovery);
    Peer twin(discovery);
    kim.host = twin.host = &host;
    host.runtime->playerName = "Kim";
    kim.runtime->playerName = " Kim\n";
    twin.runtime->playerName = "";
    MenuControl& menu = *host.m.engine->FindFirst<MenuControl>();
    menu.hostPort = 0;  // any free port instead of the game's
    menu.StartLocalGame();
    ASSERT_TRUE(host.runtime->IsHost());
    for (Peer* client : {&kim, &twin}) {
        // The port is known only now, because the host was started on port 0.
        client->runtime->GetTransport()->SetConnectionData("127.0.0.1", host.runtime->GetTransport()->BoundPort());
        ASSERT_TRUE(client->runtime->StartClient());
    }
    // " Kim\n" loses its space and line break and then clashes with the host's "Kim", so it
    // becomes "Kim 2". The empty name becomes "Player 2".
    const std::vector<std::string> expected{"Kim", "Kim 2", "Player 2"};
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Names arrive by replication, so the peers are stepped until the three lists match. Running
    // out of time ends the loop quietly, and the expectations below show which peer differs.
    while ((host.Names() != expected || kim.Names() != expected || twin.Names() != expected) && Clock::now() < deadline) {
        for (Peer* peer : {&host, &kim, &twin}) peer->m.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(host.Names(), expected);
    EXPECT_EQ(kim.Names(), expected);
    EXPECT_EQ(twin.Names(), expected);
}

TEST(GamePortOption, TheMenuHostsAndHelpsOnThePortTheCommandLineGave) {
    constexpr std::uint16_t kPort = 24100;
    if (!testing::PortBlocker::IsFree(kPort)) GTEST_SKIP() << "UDP port 24100 is in use on this machine";
    MenuScene host([](Engine& engine) { StartMenuScene::SettingsOf(engine).gamePort = kPort; });
    host.ButtonOn(StartMenuScene::kMainPanel, "StartGame").Click();
    ASSERT_TRUE(host.runtime->IsHost());
    EXPECT_EQ(host.transport->BoundPort(), kPort);
    // Start Game listens on every interface so that other machines can join, while Serve in these
    // tests keeps to loopback.
    EXPECT_EQ(host.transport->connectionData.serverListenAddress, "0.0.0.0");
    EXPECT_EQ(host.bootstrap->port, kPort);

    // Over loopback, a client that names no port joins on the same one.
    MenuScene client([](Engine& engine) { StartMenuScene::SettingsOf(engine).gamePort = kPort; });
    bool helpNamesThePort = false;
    for (SceneObject* object : client.engine().Objects()) {
        if (object->name != "HelpLine") continue;
        // Several objects may be called HelpLine; one that mentions the port is enough.
        if (object->GetComponent<Label>()->text.find("24100") != std::string::npos) helpNamesThePort = true;
    }
    EXPECT_TRUE(helpNamesThePort);
    // "localhost" carries no port, so 24100 has to come from the client's own gamePort setting.
    Join(client, "localhost");
    EXPECT_EQ(client.transport->connectionData.port, kPort);
    ASSERT_TRUE(RunAll({&host, &client}, [&] { return ActiveScene(client) == "InGame"; }));
}

TEST(GamePortOption, StartGameOnAPortInUseTellsThePlayerAndTheMenuStays) {
    // Holds the port for the whole test. It is declared before the host, so it is still held when
    // Start Game tries to bind.
    testing::PortBlocker taken;
    ASSERT_TRUE(taken.Bound());
    MenuScene host([&](Engine& engine) { StartMenuScene::SettingsOf(engine).gamePort = taken.Port(); });
    host.ButtonOn(StartMenuScene::kMainPanel, "StartGame").Click();
    host.m.Step();
    EXPECT_FALSE(host.runtime->IsListening());
    EXPECT_EQ(ActiveScene(host), "StartMenu");
    EXPECT_TRUE(host.Shown(StartMenuScene::kMainPanel));
    EXPECT_TRUE(NoticeShown(host)) << "not a silent press";
    EXPECT_EQ(NoticeText(host), "无法在端口 " + std::to_string(taken.Port()) + " 上开服");
}

}  // namespace
}  // namespace arena
