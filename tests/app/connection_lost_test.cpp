/*
 * Runs two start menus in one process, one as server and one as client, and checks what the client
 * sees when the server goes away. Both start through the buttons of the direct-connect panel, as a
 * player would. The client must come back to the menu with a notice, which a fresh menu hides and
 * which the next menu no longer shows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/command_line_session.h"
#include "app/start_menu_scene.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "tests/app/start_menu_harness.h"

namespace arena {
namespace {

using testing::Child;
using testing::MenuScene;

// Opens the direct-connect panel of a menu and presses one of its start buttons.
void StartFromThePanel(MenuScene& scene, const char* button, std::uint16_t port) {
    scene.ButtonOn(StartMenuScene::kMainPanel, "Multiplayer").Click();
    scene.ButtonOn(StartMenuScene::kMultiPanel, "OpenDirectConnect").Click();
    // Port and addresses have to be in place before the last click, which is what starts the
    // session.
    scene.bootstrap->port = port;
    scene.bootstrap->listenAddress = "127.0.0.1";
    Child(scene.Panel(StartMenuScene::kDirectConnectBackground), "Address")->GetComponent<TextField>()->text =
        "127.0.0.1";
    scene.ButtonOn(StartMenuScene::kDirectConnectBackground, button).Click();
}

// Steps both sides by turns for at most 300 frames, with a short real pause so that packets can
// arrive. The last check after the loop also counts a condition met in the final frame.
template <class Done>
bool RunBoth(MenuScene& server, MenuScene& client, Done done) {
    for (int frame = 0; frame < 300 && !done(); ++frame) {
        server.m.Run(0.02);
        client.m.Run(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

TEST(ConnectionLost, AFreshMenuHidesTheNotice) {
    MenuScene scene;
    EXPECT_FALSE(scene.Shown(StartMenuScene::kConnectionLost));
}

TEST(ConnectionLost, AClientWhoseServerGoesSeesTheNoticeOnTheMenuItReturnsTo) {
    MenuScene server;
    MenuScene client;
    // Set up on the client alone and before it connects, so it is in force when the server goes.
    CommandLineSession::ReturnToMenuWhenTheServerIsLost(client.engine());
    // Port 0 lets the system choose; the client is then given the port that was really bound.
    StartFromThePanel(server, "Server", 0);
    ASSERT_TRUE(server.runtime->IsServer());
    StartFromThePanel(client, "Client", server.transport->BoundPort());
    ASSERT_TRUE(RunBoth(server, client, [&] {
        return client.engine().GetScenes().ActiveSceneName() == "InGame" && client.runtime->IsConnectedClient();
    }));

    server.runtime->Shutdown();
    ASSERT_TRUE(RunBoth(server, client, [&] { return client.engine().GetScenes().ActiveSceneName() == "StartMenu"; }));
    client.m.Run(0.02);
    SceneObject* notice = testing::Named(client.engine(), StartMenuScene::kConnectionLost);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->ActiveSelf());
    EXPECT_EQ(notice->GetComponent<Label>()->text, "主机结束了比赛");

    // Shown once: the next menu is a plain one again.
    client.engine().GetScenes().LoadScene("StartMenu");
    EXPECT_FALSE(testing::Named(client.engine(), StartMenuScene::kConnectionLost)->ActiveSelf());
}

}  // namespace
}  // namespace arena
