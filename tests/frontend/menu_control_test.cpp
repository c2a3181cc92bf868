/*
 * Runs MenuControl inside a start menu scene that is stepped by hand and checks what the player
 * would see: panels, server list, score and status text. Several tests raise the LAN discovery's
 * serverFound event through Answer; the record then lands in the discovered server map, the menu
 * rebuilds its drop-down, and the caption decides the chosen server. Others let two peers talk
 * over loopback sockets. Launch has to come before any use of the widgets, because the fixture
 * fills in their pointers while it builds the menu scene.
 */
#include "frontend/menu_control.h"

#include <gtest/gtest.h>

#include "platform/core/text_table.h"
#include "tests/frontend/front_end_fixture.h"

namespace arena {
namespace {

using testing::FrontEndPeer;
using testing::PortBlocker;

constexpr std::uint32_t kServerA = 0x0A000002;  // 10.0.0.2
constexpr std::uint32_t kServerB = 0x0A000003;  // 10.0.0.3

// The order is main, multi, room list, so {true, false, false} means only the main panel shows.
// The pointers are null before Launch.
std::vector<bool> Panels(const FrontEndPeer& peer) {
    return {peer.ui.mainMenu->Object().ActiveSelf(), peer.ui.multiMenu->Object().ActiveSelf(),
            peer.ui.roomList->Object().ActiveSelf()};
}

// An answer as LanDiscovery reports it, from the server's discovery port.
void Answer(FrontEndPeer& peer, std::uint32_t address, DiscoveredServer server) {
    // Raising the event directly needs no socket and no step: its effects can be checked as soon
    // as this returns. 47777 is only the port the answer came from; the port to join is the one
    // inside the server record.
    peer.lan->serverFound.Invoke({address, 47777}, server);
}

TEST(MenuControl, StartsOnTheMainPanelWithTheSearchRunning) {
    FrontEndPeer peer;
    peer.Launch();
    ASSERT_EQ(peer.ActiveScene(), "StartMenu");
    EXPECT_EQ(peer.ui.menu->TopMenu(), MenuTitle::Main);
    EXPECT_EQ(Panels(peer), (std::vector<bool>{true, false, false}));
    // No button was pressed, so starting the menu is enough to put the discovery in client mode.
    EXPECT_TRUE(peer.lan->IsClient());
    EXPECT_TRUE(peer.ui.dropdown->Options().empty());
    EXPECT_EQ(peer.ui.highScore->text, "最高分:0");
    EXPECT_EQ(peer.ui.menu->ChosenServer(), DiscoveredServer{});
    EXPECT_EQ(peer.ui.menu->ChosenServerIp(), "");
    EXPECT_FALSE(peer.m.log->Contains("  network manager not find "));
}

TEST(MenuControl, BestScoreComesFromTheStore) {
    FrontEndPeer peer;
    // The score has to be stored before Launch, since the label is checked right after it with no
    // further step.
    peer.m.engine->GetStore().SetInt("Score", 1200);
    peer.Launch();
    EXPECT_EQ(peer.ui.highScore->text, "最高分:1200");
}

TEST(MenuControl, PanelsFollowTheMenuStack) {
    FrontEndPeer peer;
    peer.Launch();
    MenuControl& menu = *peer.ui.menu;
    // Each button puts a menu on top of the stack and only the top one shows: Main, then Main and
    // Multi, then Main, Multi and RoomList. Back removes the top and shows the one below.
    menu.MultiButton();
    EXPECT_EQ(Panels(peer), (std::vector<bool>{false, true, false}));
    menu.RoomListButton();
    EXPECT_EQ(Panels(peer), (std::vector<bool>{false, false, true}));
    menu.Back();
    EXPECT_EQ(Panels(peer), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(menu.TopMenu(), MenuTitle::Multi);
    menu.Back();
    EXPECT_EQ(Panels(peer), (std::vector<bool>{true, false, false}));
    // Going back from the main panel leaves it showing, with Main still on the stack.
    menu.Back();
    EXPECT_EQ(Panels(peer), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(menu.TopMenu(), MenuTitle::Main);
    // The extra Back must not have emptied the stack: opening Multi still hides the main panel as
    // it did the first time.
    menu.MultiButton();
    EXPECT_EQ(Panels(peer), (std::vector<bool>{false, true, false}));
}

TEST(MenuControl, DropDownListsTheServersInTheOrderTheyAnswered) {
    FrontEndPeer peer;
    peer.Launch();
    MenuControl& menu = *peer.ui.menu;
    DropDown& dropdown = *peer.ui.dropdown;
    // A second between answers, so the rate limit of the line holds none back.
    double logClock = 0.0;
    peer.m.engine->GetLog().SetTimeSource([&] { return logClock; });
    Answer(peer, kServerA, {7777, "A"});
    logClock += Log::kLimitedIntervalSeconds;
    Answer(peer, kServerB, {7790, "B"});

    // Each server by name and address.
    EXPECT_EQ(dropdown.Options(), (std::vector<std::string>{"A  10.0.0.2:7777", "B  10.0.0.3:7790"}));
    EXPECT_EQ(dropdown.captionText, "A  10.0.0.2:7777");
    // Nobody has selected anything yet: the first listed server is chosen by default, and the
    // second answer does not move the choice.
    EXPECT_EQ(menu.ChosenServerIp(), "10.0.0.2");
    EXPECT_EQ(menu.ChosenServer(), (DiscoveredServer{7777, "A"}));
    // Comparing addresses shows that the menu hands out the discovery's own map and not a copy, so
    // both see the same changes.
    EXPECT_EQ(&menu.DiscoveredServers(), &peer.discovery->discoveredServers);
    EXPECT_EQ(peer.m.log->Count("found change"), 2);
    // What changed is logged, not the whole list again.
    EXPECT_EQ(peer.m.log->Count("Room list: + A  10.0.0.2:7777"), 1);
    EXPECT_EQ(peer.m.log->Count("Room list: + B  10.0.0.3:7790"), 1);

    // Choosing B in the list makes it the chosen server.
    dropdown.Select(1);
    EXPECT_EQ(menu.ChosenServerIp(), "10.0.0.3");
    EXPECT_EQ(menu.ChosenServer(), (DiscoveredServer{7790, "B"}));

    // A later answer, here B's again with a new record, rebuilds the list: B keeps its place
    // and the first listed server is the chosen one again.
    Answer(peer, kServerB, {7791, "B2"});
    EXPECT_EQ(dropdown.Options(), (std::vector<std::string>{"A  10.0.0.2:7777", "B2  10.0.0.3:7791"}));
    EXPECT_EQ(dropdown.captionText, "A  10.0.0.2:7777");
    // An entry's text holds name and port, so a new record for the same address makes the old text
    // disappear, and that is logged as a removal.
    EXPECT_EQ(peer.m.log->Count("Room list: - B  10.0.0.3:7790"), 1);
    EXPECT_EQ(menu.ChosenServerIp(), "10.0.0.2");
    EXPECT_EQ(menu.ChosenServer(), (DiscoveredServer{7777, "A"}));
    EXPECT_EQ(peer.discovery->discoveredServers.Find(kServerB)->ServerName, "B2");
}

TEST(MenuControl, ChooseMapWithAStaleCaptionChangesNothing) {
    FrontEndPeer peer;
    peer.Launch();
    MenuControl& menu = *peer.ui.menu;
    DropDown& dropdown = *peer.ui.dropdown;
    Answer(peer, kServerA, {7777, "A"});
    Answer(peer, kServerB, {7790, "B"});

    // Refresh forgets the servers; the old options stay until the next answer.
    menu.Refresh();
    EXPECT_TRUE(menu.DiscoveredServers().Empty());
    EXPECT_EQ(dropdown.Options().size(), 2u);
    // Option 1 still exists in the old list, so the caption moves to B, but the emptied map has no
    // record for 10.0.0.3. The choice therefore stays on A, which was made before the refresh.
    dropdown.Select(1);
    EXPECT_EQ(dropdown.captionText, "B  10.0.0.3:7790");
    EXPECT_EQ(menu.ChosenServerIp(), "10.0.0.2");
    EXPECT_EQ(menu.ChosenServer(), (DiscoveredServer{7777, "A"}));
    EXPECT_TRUE(peer.m.log->Contains("1"));  // the selected index

    // A caption that is no address at all is ignored the same way.
    dropdown.captionText = "not an address";
    menu.ChooseMap();
    EXPECT_EQ(menu.ChosenServerIp(), "10.0.0.2");
}

TEST(MenuControl, EnterRoomJoinsTheChosenServer) {
    FrontEndPeer server;
    FrontEndPeer client;
    server.Launch();
    client.Launch();
    // Port 0 lets the system pick a free port, so the real number is known only after StartServer
    // and is read back with BoundPort.
    server.transport->SetConnectionData("127.0.0.1", 0);
    ASSERT_TRUE(server.runtime->StartServer());
    const std::uint16_t port = server.transport->BoundPort();

    // 0x7F000001 is 127.0.0.1. As the only server listed it becomes the chosen one, so EnterRoom
    // needs no selection first.
    Answer(client, 0x7F000001, {port, "EnterName"});
    client.ui.menu->EnterRoom();
    EXPECT_TRUE(client.m.log->Contains("IP:127.0.0.1"));
    EXPECT_TRUE(client.m.log->Contains("Port:" + std::to_string(port)));
    EXPECT_EQ(client.transport->connectionData.address, "127.0.0.1");
    EXPECT_EQ(client.transport->connectionData.port, port);
    EXPECT_EQ(client.transport->connectionData.serverListenAddress, "");
    EXPECT_TRUE(client.runtime->IsClient());
    EXPECT_FALSE(client.runtime->IsServer());
    // IsClient holds as soon as joining begins, but being connected takes traffic in both
    // directions, so both peers must be stepped.
    ASSERT_TRUE(testing::StepUntil({&server, &client}, [&] { return client.runtime->IsConnectedClient(); }));
    EXPECT_EQ(server.runtime->ConnectedClientCount(), 1u);
}

TEST(MenuControl, EnterRoomBeforeAnyChoiceAsksThePlayerToPickARoom) {
    FrontEndPeer peer;
    peer.Launch();
    // The fixture leaves m_RoomStatus unset, so a test that reads the status text has to attach a
    // label itself.
    peer.ui.menu->m_RoomStatus = MakeRef(&peer.m.engine->CreateObject("Status").AddComponent<Label>());
    peer.ui.menu->EnterRoom();
    EXPECT_EQ(peer.ui.menu->m_RoomStatus.Get()->text, TextTable::Of(*peer.m.engine).Get(MenuControl::kChooseRoomText));
    EXPECT_FALSE(peer.m.log->Contains("IP:"));
    EXPECT_FALSE(peer.runtime->IsListening());
    EXPECT_EQ(peer.ActiveScene(), "StartMenu");
}

TEST(MenuControl, TheShownRoomListSearchesByItselfAndDropsServersThatStoppedAnswering) {
    FrontEndPeer server;
    FrontEndPeer client;
    // Both peers need the same discovery port for a search to reach the server. It must be set
    // before Launch, because building the launch scene copies the value into LanDiscovery.
    server.discoveryPort = client.discoveryPort;
    server.Launch();
    client.Launch();
    server.lan->serverName = "Arena";
    // The fixture turns startWithServer off, so answering searches has to be started by hand. No
    // game session runs on this peer.
    ASSERT_TRUE(server.lan->StartServer());
    MenuControl& menu = *client.ui.menu;
    menu.m_RoomStatus = MakeRef(&client.m.engine->CreateObject("Status").AddComponent<Label>());
    // Forget the answer to the menu's first search: the list fills by the searches that follow.
    client.discovery->discoveredServers.Clear();
    menu.MultiButton();
    menu.RoomListButton();
    ASSERT_TRUE(testing::StepUntil({&server, &client}, [&] { return client.ui.dropdown->Options().size() == 1; }));
    // With position 0, rfind can match only at the start, which makes this a prefix test and
    // leaves the port after the colon open.
    EXPECT_EQ(client.ui.dropdown->Options()[0].rfind("Arena  127.0.0.1:", 0), 0u);
    EXPECT_EQ(menu.m_RoomStatus.Get()->text, "找到 1 个房间");

    server.lan->Stop();
    // The wait is the forget time plus two search intervals, so even an answer received just
    // before Stop has time to grow too old.
    client.m.Run(MenuControl::kForgetSeconds + 2 * MenuControl::kSearchSeconds);
    EXPECT_TRUE(client.ui.dropdown->Options().empty());
    EXPECT_EQ(menu.m_RoomStatus.Get()->text, TextTable::Of(*client.m.engine).Get(MenuControl::kSearchingText));
    EXPECT_EQ(client.m.log->Count(LogLevel::Error), 0);
}

TEST(MenuControl, TheListHoldsABoundedNumberOfServers) {
    FrontEndPeer peer;
    peer.Launch();
    for (std::uint32_t i = 0; i < DiscoveredServerMap::kMaxServers + 10; ++i) Answer(peer, 0x0A000100 + i, {7777, "S"});
    EXPECT_EQ(peer.ui.dropdown->Options().size(), DiscoveredServerMap::kMaxServers);
}

TEST(MenuControl, FailureToHostIsLoggedAndTheMenuStays) {
    FrontEndPeer peer;
    peer.Launch();
    // Built without a port, the blocker takes a free one chosen by the system and holds it on
    // every interface. Pointing hostPort at it makes hosting fail without touching the game's
    // fixed port.
    PortBlocker taken;
    ASSERT_TRUE(taken.Bound());
    MenuControl& menu = *peer.ui.menu;
    menu.MultiButton();
    menu.hostPort = taken.Port();
    menu.StartLocalGame();
    EXPECT_EQ(peer.m.log->Count("Failed to start host."), 1);
    EXPECT_FALSE(peer.runtime->IsListening());
    // A scene switch could take a few frames to show, so the peer is stepped before checking that
    // the menu is still there.
    peer.Step(3);
    EXPECT_EQ(peer.ActiveScene(), "StartMenu");
    EXPECT_EQ(menu.TopMenu(), MenuTitle::Multi);
    EXPECT_EQ(Panels(peer), (std::vector<bool>{false, true, false}));
}

TEST(MenuControl, TheMenuGoneNoLongerHearsTheDiscovery) {
    FrontEndPeer peer;
    peer.Launch();
    // The network root is persistent and outlives the menu scene, so the discovery can still raise
    // events. The menu's subscription must be gone by the time LoadScene returns, or the next
    // answer would reach a menu that no longer exists.
    peer.m.engine->GetScenes().LoadScene("InGame");
    const int before = peer.m.log->Count("found change");
    Answer(peer, kServerA, {7777, "A"});
    EXPECT_EQ(peer.m.log->Count("found change"), before);
    EXPECT_FALSE(peer.discovery->onServerChange.HasSubscribers());
}

TEST(MenuControl, WithoutANetworkRootItSaysSoAndDoesNothing) {
    testing::ManualEngine m;
    MenuControl& menu = m.engine->CreateObject("Menu").AddComponent<MenuControl>();
    m.Step();
    EXPECT_TRUE(m.log->Contains("  network manager not find "));
    // With no network root there is no discovery or transport to use, so these calls must return
    // without effect and leave Main on top.
    menu.Refresh();
    menu.EnterRoom();
    EXPECT_EQ(menu.TopMenu(), MenuTitle::Main);
}

}  // namespace
}  // namespace arena
