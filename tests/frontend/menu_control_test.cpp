#include "frontend/menu_control.h"

#include <gtest/gtest.h>

#include "tests/frontend/front_end_fixture.h"

namespace arena {
namespace {

using testing::FrontEndPeer;
using testing::PortBlocker;

constexpr std::uint32_t kServerA = 0x0A000002;  // 10.0.0.2
constexpr std::uint32_t kServerB = 0x0A000003;  // 10.0.0.3

std::vector<bool> Panels(const FrontEndPeer& peer) {
    return {peer.ui.mainMenu->Object().ActiveSelf(), peer.ui.multiMenu->Object().ActiveSelf(),
            peer.ui.roomList->Object().ActiveSelf()};
}

// An answer as LanDiscovery reports it, from the server's discovery port.
void Answer(FrontEndPeer& peer, std::uint32_t address, DiscoveredServer server) {
    peer.lan->serverFound.Invoke({address, 47777}, server);
}

TEST(MenuControl, StartsOnTheMainPanelWithTheSearchRunning) {
    FrontEndPeer peer;
    peer.Launch();
    ASSERT_EQ(peer.ActiveScene(), "StartMenu");
    EXPECT_EQ(peer.ui.menu->TopMenu(), MenuTitle::Main);
    EXPECT_EQ(Panels(peer), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(peer.lan->IsClient());
    EXPECT_TRUE(peer.ui.dropdown->Options().empty());
    EXPECT_EQ(peer.ui.highScore->text, "最高分:0");
    EXPECT_EQ(peer.ui.menu->ChosenServer(), DiscoveredServer{});
    EXPECT_EQ(peer.ui.menu->ChosenServerIp(), "");
    EXPECT_FALSE(peer.m.log->Contains("  network manager not find "));
}

TEST(MenuControl, BestScoreComesFromTheStore) {
    FrontEndPeer peer;
    peer.m.engine->GetStore().SetInt("Score", 1200);
    peer.Launch();
    EXPECT_EQ(peer.ui.highScore->text, "最高分:1200");
}

TEST(MenuControl, PanelsFollowTheMenuStack) {
    FrontEndPeer peer;
    peer.Launch();
    MenuControl& menu = *peer.ui.menu;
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
    menu.MultiButton();
    EXPECT_EQ(Panels(peer), (std::vector<bool>{false, true, false}));
}

TEST(MenuControl, DropDownListsTheServersInTheOrderTheyAnswered) {
    FrontEndPeer peer;
    peer.Launch();
    MenuControl& menu = *peer.ui.menu;
    DropDown& dropdown = *peer.ui.dropdown;
    Answer(peer, kServerA, {7777, "A"});
    Answer(peer, kServerB, {7790, "B"});

    EXPECT_EQ(dropdown.Options(), (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(dropdown.captionText, "10.0.0.2");
    EXPECT_EQ(menu.ChosenServerIp(), "10.0.0.2");
    EXPECT_EQ(menu.ChosenServer(), (DiscoveredServer{7777, "A"}));
    EXPECT_EQ(&menu.DiscoveredServers(), &peer.discovery->discoveredServers);
    EXPECT_EQ(peer.m.log->Count("found change"), 2);
    EXPECT_EQ(peer.m.log->Count("10.0.0.2"), 2);  // every rebuild logs every address

    // Choosing B in the list makes it the chosen server.
    dropdown.Select(1);
    EXPECT_EQ(menu.ChosenServerIp(), "10.0.0.3");
    EXPECT_EQ(menu.ChosenServer(), (DiscoveredServer{7790, "B"}));

    // A later answer, here B's again with a new record, rebuilds the list: B keeps its place
    // and the first listed server is the chosen one again.
    Answer(peer, kServerB, {7791, "B2"});
    EXPECT_EQ(dropdown.Options(), (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(dropdown.captionText, "10.0.0.2");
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
    dropdown.Select(1);
    EXPECT_EQ(dropdown.captionText, "10.0.0.3");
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
    server.transport->SetConnectionData("127.0.0.1", 0);
    ASSERT_TRUE(server.runtime->StartServer());
    const std::uint16_t port = server.transport->BoundPort();

    Answer(client, 0x7F000001, {port, "EnterName"});
    client.ui.menu->EnterRoom();
    EXPECT_TRUE(client.m.log->Contains("IP:127.0.0.1"));
    EXPECT_TRUE(client.m.log->Contains("Port:" + std::to_string(port)));
    EXPECT_EQ(client.transport->connectionData.address, "127.0.0.1");
    EXPECT_EQ(client.transport->connectionData.port, port);
    EXPECT_EQ(client.transport->connectionData.serverListenAddress, "");
    EXPECT_TRUE(client.runtime->IsClient());
    EXPECT_FALSE(client.runtime->IsServer());
    ASSERT_TRUE(testing::StepUntil({&server, &client}, [&] { return client.runtime->IsConnectedClient(); }));
    EXPECT_EQ(server.runtime->ConnectedClientCount(), 1u);
}

TEST(MenuControl, EnterRoomBeforeAnyChoiceTriesAnEmptyAddress) {
    FrontEndPeer peer;
    peer.Launch();
    peer.ui.menu->EnterRoom();
    EXPECT_TRUE(peer.m.log->Contains("IP:"));
    EXPECT_TRUE(peer.m.log->Contains("Port:0"));
    EXPECT_EQ(peer.transport->connectionData.address, "");
    EXPECT_EQ(peer.transport->connectionData.port, 0);
    EXPECT_FALSE(peer.runtime->IsListening());
    EXPECT_EQ(peer.ActiveScene(), "StartMenu");
}

TEST(MenuControl, FailureToHostIsLoggedAndTheMenuStays) {
    FrontEndPeer peer;
    peer.Launch();
    PortBlocker taken;
    ASSERT_TRUE(taken.Bound());
    MenuControl& menu = *peer.ui.menu;
    menu.MultiButton();
    menu.hostPort = taken.Port();
    menu.StartLocalGame();
    EXPECT_EQ(peer.m.log->Count("Failed to start host."), 1);
    EXPECT_FALSE(peer.runtime->IsListening());
    peer.Step(3);
    EXPECT_EQ(peer.ActiveScene(), "StartMenu");
    EXPECT_EQ(menu.TopMenu(), MenuTitle::Multi);
    EXPECT_EQ(Panels(peer), (std::vector<bool>{false, true, false}));
}

TEST(MenuControl, TheMenuGoneNoLongerHearsTheDiscovery) {
    FrontEndPeer peer;
    peer.Launch();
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
    menu.Refresh();
    menu.EnterRoom();
    EXPECT_EQ(menu.TopMenu(), MenuTitle::Main);
}

}  // namespace
}  // namespace arena
