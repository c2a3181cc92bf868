/*
 * Tests the start menu by clicking its buttons and checking which panels show, what the network
 * runtime does and which scene is active. The first test loads the scenes that GameScenes
 * registers; the others use MenuScene, whose game scene is a stub. Discovery answers are injected
 * by invoking the serverFound event, so no second machine is needed. Engine time advances only
 * through Run, which is why scene changes are checked after a short run while panel changes are
 * checked right after a click.
 */
#include "app/start_menu_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game_scenes.h"
#include "frontend/bootstrap_manager.h"
#include "frontend/menu_control.h"
#include "frontend/server_discovery.h"
#include "platform/core/text_table.h"
#include "platform/discovery/lan_discovery.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "platform/ui/button.h"
#include "platform/ui/drop_down.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "scene_flow/random_position_player_spawner.h"
#include "scene_flow/scene_transition_handler.h"
#include "tests/app/start_menu_harness.h"

namespace arena {
namespace {

using testing::Child;
using testing::ManualEngine;
using testing::MenuScene;
using testing::UdpPeer;

TEST(GameScenes, TheNetworkRootObjectCarriesTheNetworkingAndOutlivesTheLaunch) {
    ManualEngine m(ARENA_DATA_DIR);
    // The override has to be in place before LoadScene creates the network root object, so that
    // discovery stays on loopback with a free port.
    m.engine->PerEngine<LanDiscoveryOverrides>() = {UdpPeer::FreePort(), std::string("127.255.255.255")};
    GameScenes::Register(*m.engine);
    m.engine->GetScenes().LoadScene(0);
    m.Run(0.06);
    ASSERT_EQ(m.engine->GetScenes().ActiveSceneName(), "StartMenu");
    SceneObject* root = m.engine->Find("NetworkManager");
    ASSERT_NE(root, nullptr);
    // The active scene is already the start menu here, so finding the object in the persistent
    // scene shows that it outlived the scene that built it.
    EXPECT_EQ(root->Scene(), kPersistentScene);
    ASSERT_NE(root->GetComponent<NetworkRuntime>(), nullptr);
    EXPECT_NE(root->GetComponent<NetworkRuntime>()->GetTransport(), nullptr);
    auto* lan = root->GetComponent<LanDiscovery>();
    ASSERT_NE(lan, nullptr);
    auto* discovery = root->GetComponent<ServerDiscovery>();
    ASSERT_NE(discovery, nullptr);
    // ServerDiscovery has to be wired to the LanDiscovery on the same object, or the answers
    // injected below would not reach the menu.
    EXPECT_EQ(discovery->Discovery(), lan);
    EXPECT_NE(root->GetComponent<RandomPositionPlayerSpawner>(), nullptr);
    EXPECT_TRUE(static_cast<bool>(root->GetComponent<NetworkRuntime>()->GetConnectionApprovalHook()));
    // The start menu took the search up: the answers reach its list through the front.
    EXPECT_TRUE(lan->IsClient());
    lan->serverFound.Invoke({0x7F000001, 47777}, {7777, "EnterName"});
    const MenuControl* menu = m.engine->FindFirst<MenuControl>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->ChosenServerIp(), "127.0.0.1");
    EXPECT_EQ(m.log->Count(LogLevel::Error), 0);
}

TEST(StartMenuScene, OpensOnTheMainPanelWithTitleAndBestScore) {
    MenuScene scene;
    ASSERT_NE(scene.menu, nullptr);
    ASSERT_NE(scene.bootstrap, nullptr);
    EXPECT_EQ(scene.MenuPanels(), (std::vector<bool>{true, false, false, false}));
    // Compared through the text table rather than a literal, so the check follows whichever
    // language is loaded.
    EXPECT_EQ(scene.Panel("Title").GetComponent<Label>()->text, TextTable::Of(scene.engine()).Get(StartMenuScene::kTitle));
    // This scene stores no score beforehand, so the label has to fall back to 0.
    EXPECT_EQ(scene.Panel("HighScore").GetComponent<Label>()->text, "最高分:0");
    EXPECT_FALSE(scene.Panel(StartMenuScene::kHelpPicture).ActiveSelf());
    EXPECT_EQ(scene.m.log->Count(LogLevel::Error), 0);
}

TEST(StartMenuScene, EveryButtonHasACaptionAndAnActionAndBackSitsOnlyOnTheTwoInnerPanels) {
    MenuScene scene;
    int buttons = 0;
    std::vector<std::string> backParents;
    // Objects() also lists hidden objects, so buttons on closed panels are checked without opening
    // them.
    for (SceneObject* object : scene.engine().Objects()) {
        const Button* button = object->GetComponent<Button>();
        if (button == nullptr) continue;
        ++buttons;
        EXPECT_FALSE(button->caption.empty()) << object->name;
        EXPECT_TRUE(button->onClick.HasSubscribers()) << object->name;
        // Collects the parent of each back button in the engine's object order; the comparison
        // below therefore depends on that order as well as on the names.
        if (button->caption == "返回") backParents.push_back(object->transform.Parent()->Object().name);
    }
    // An exact count, so adding or removing a button in the start menu means changing this number
    // too.
    EXPECT_EQ(buttons, 20);
    EXPECT_EQ(backParents, (std::vector<std::string>{StartMenuScene::kMultiPanel, StartMenuScene::kRoomListPanel}));
}

// One continuous walk: each click starts from the panel the previous one opened, so the steps
// can't be reordered. It goes down to the room list and back, then to direct connect, and ends on
// the main panel where it began.
TEST(StartMenuScene, ButtonsWalkThePanels) {
    MenuScene scene;
    scene.ButtonOn(StartMenuScene::kMainPanel, "Multiplayer").Click();
    EXPECT_EQ(scene.MenuPanels(), (std::vector<bool>{false, true, false, false}));
    scene.ButtonOn(StartMenuScene::kMultiPanel, "ShowRoomList").Click();
    EXPECT_EQ(scene.MenuPanels(), (std::vector<bool>{false, false, true, false}));
    scene.ButtonOn(StartMenuScene::kRoomListPanel, "Back").Click();
    EXPECT_EQ(scene.MenuPanels(), (std::vector<bool>{false, true, false, false}));
    scene.ButtonOn(StartMenuScene::kMultiPanel, "OpenDirectConnect").Click();
    EXPECT_EQ(scene.MenuPanels(), (std::vector<bool>{false, false, false, true}));
    // The background is a separate object from the direct-connect panel and is not part of
    // MenuPanels, so it needs its own check.
    EXPECT_TRUE(scene.Shown(StartMenuScene::kDirectConnectBackground));
    scene.ButtonOn(StartMenuScene::kDirectConnectPanel, "Help").Click();
    EXPECT_TRUE(scene.Shown(StartMenuScene::kHelpPicture));
    scene.ButtonOn(StartMenuScene::kHelpPicture, "HideHelp").Click();
    EXPECT_FALSE(scene.Shown(StartMenuScene::kHelpPicture));
    // Closing direct connect leads to the multiplayer panel, not to the main one.
    scene.ButtonOn(StartMenuScene::kDirectConnectBackground, "Close").Click();
    EXPECT_EQ(scene.MenuPanels(), (std::vector<bool>{false, true, false, false}));
    scene.ButtonOn(StartMenuScene::kMultiPanel, "Back").Click();
    EXPECT_EQ(scene.MenuPanels(), (std::vector<bool>{true, false, false, false}));
}

TEST(StartMenuScene, TheServerListChoosesByTheDropDown) {
    MenuScene scene;
    // The first pair is the sender's address and port, the second the server's answer. Both
    // senders use 47777 but answer with different game ports, so the test can tell which of the
    // two numbers the menu keeps.
    scene.lan->serverFound.Invoke({0x0A000002, 47777}, {7777, "A"});
    scene.lan->serverFound.Invoke({0x0A000003, 47777}, {7790, "B"});
    DropDown& servers = *Child(scene.Panel(StartMenuScene::kRoomListPanel), "Servers")->GetComponent<DropDown>();
    servers.Select(1);
    EXPECT_EQ(scene.menu->ChosenServerIp(), "10.0.0.3");
    EXPECT_EQ(scene.menu->ChosenServer().Port, 7790);
}

TEST(StartMenuScene, ServingFromTheDirectConnectPanelEntersTheMatch) {
    // Each way of serving gets a new MenuScene, because the first one leaves the menu and keeps a
    // server running.
    for (const char* start : {"Host", "Server"}) {
        MenuScene scene;
        scene.ButtonOn(StartMenuScene::kMainPanel, "Multiplayer").Click();
        scene.ButtonOn(StartMenuScene::kMultiPanel, "OpenDirectConnect").Click();
        scene.bootstrap->port = 0;  // any free port instead of the game's
        scene.bootstrap->listenAddress = "127.0.0.1";
        Child(scene.Panel(StartMenuScene::kDirectConnectBackground), "Address")->GetComponent<TextField>()->text =
            "127.0.0.1";
        scene.ButtonOn(StartMenuScene::kDirectConnectBackground, start).Click();
        // Serving starts within the click itself; only the scene change needs the run below.
        ASSERT_TRUE(scene.runtime->IsServer()) << start;
        // Both choices make a server, but only "Host" also plays on it. That is why one load is
        // counted for "Host" and none for "Server" further down.
        EXPECT_EQ(scene.runtime->IsHost(), std::string(start) == "Host");
        scene.m.Run(0.06);
        EXPECT_EQ(scene.engine().GetScenes().ActiveSceneName(), "InGame") << start;
        EXPECT_NE(scene.engine().Find("ArenaFloor"), nullptr);
        // The handler was listening to the networked loader: it counted the host's own load.
        EXPECT_EQ(SceneTransitionHandler::sceneTransitionHandler(scene.engine())->NumberOfClientLoaded(),
                  std::string(start) == "Host" ? 1 : 0);
    }
}

TEST(StartMenuScene, JoiningFromTheDirectConnectPanelStaysForTheServerToSwitch) {
    MenuScene scene;
    scene.ButtonOn(StartMenuScene::kMainPanel, "Multiplayer").Click();
    scene.ButtonOn(StartMenuScene::kMultiPanel, "OpenDirectConnect").Click();
    // A port that was free a moment ago, so the join has no game server to answer it and the
    // client stays in its attempt.
    scene.bootstrap->port = UdpPeer::FreePort();
    Child(scene.Panel(StartMenuScene::kDirectConnectBackground), "Address")->GetComponent<TextField>()->text =
        "127.0.0.1";
    scene.ButtonOn(StartMenuScene::kDirectConnectBackground, "Client").Click();
    EXPECT_TRUE(scene.runtime->IsClient());
    scene.m.Run(0.06);
    // A client doesn't load the game scene on its own; it waits in the menu for the server to
    // switch it.
    EXPECT_EQ(scene.engine().GetScenes().ActiveSceneName(), "StartMenu");
    // The background hides during the attempt while the panel's own "Disconnect" button remains
    // usable.
    EXPECT_FALSE(scene.Shown(StartMenuScene::kDirectConnectBackground));
    // The disconnect button stays, stops the attempt and brings the panel back.
    scene.ButtonOn(StartMenuScene::kDirectConnectPanel, "Disconnect").Click();
    EXPECT_FALSE(scene.runtime->IsListening());
    EXPECT_TRUE(scene.Shown(StartMenuScene::kDirectConnectBackground));
    // The same button quits the game when no session is running, as the next test shows; during an
    // attempt it must only stop the attempt.
    EXPECT_FALSE(scene.engine().QuitRequested());
}

TEST(StartMenuScene, QuitButtonsLeaveTheGame) {
    // A new scene for each button, since a quit request from one case would make the next pass by
    // itself. Two of the buttons sit under direct connect, which is closed at the start: Click()
    // works on them without opening it.
    for (const auto& [panel, button] : std::vector<std::pair<const char*, const char*>>{
             {StartMenuScene::kMainPanel, "Quit"},
             {StartMenuScene::kDirectConnectBackground, "QuitGame"},
             {StartMenuScene::kDirectConnectPanel, "Disconnect"}}) {
        MenuScene scene;
        scene.ButtonOn(panel, button).Click();
        EXPECT_TRUE(scene.engine().QuitRequested()) << button;
    }
}

}  // namespace
}  // namespace arena
