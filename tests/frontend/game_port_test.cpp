// The operations that listen on the game's fixed port 7777. CTest runs them one at a time
// (resource lock), and they are skipped when something outside the tests holds the port.
#include <gtest/gtest.h>

#include "tests/frontend/front_end_fixture.h"

namespace arena {
namespace {

using testing::FrontEndPeer;
using testing::PanelPeer;
using testing::PortBlocker;

constexpr std::uint16_t kGamePort = 7777;

#define SKIP_UNLESS_GAME_PORT_FREE()                                                              \
    if (!PortBlocker::IsFree(kGamePort)) GTEST_SKIP() << "UDP port 7777 is in use on this machine"

TEST(GamePort, StartLocalGameHostsOnEveryInterfaceAndSwitchesToTheGame) {
    SKIP_UNLESS_GAME_PORT_FREE();
    FrontEndPeer peer;
    peer.Launch();
    EXPECT_EQ(peer.ui.menu->hostPort, kGamePort);
    peer.transport->SetConnectionData("10.1.2.3", 1234);
    peer.ui.menu->StartLocalGame();

    EXPECT_TRUE(peer.m.log->Contains("StartLocalGame"));
    EXPECT_EQ(peer.transport->connectionData.address, "127.0.0.1");
    EXPECT_EQ(peer.transport->connectionData.port, kGamePort);
    EXPECT_EQ(peer.transport->connectionData.serverListenAddress, "0.0.0.0");
    ASSERT_TRUE(peer.runtime->IsHost());
    EXPECT_EQ(peer.transport->BoundPort(), kGamePort);
    peer.Step(3);
    EXPECT_EQ(peer.ActiveScene(), "InGame");
    EXPECT_NE(peer.m.engine->Find("ArenaFloor"), nullptr);
    // The handler counted the host's own load, so it was listening to the networked loader.
    EXPECT_EQ(peer.Handler()->NumberOfClientLoaded(), 1);
    for (const auto& line : peer.m.log->lines) EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

struct ButtonCase {
    const char* name;
    void (BootstrapManager::*press)();
    bool server;
    bool client;
};

void PrintTo(const ButtonCase& button, std::ostream* out) { *out << button.name; }

class DirectConnectButtons : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(DirectConnectButtons, StartTheRuntimeAtTheTypedAddressOnPort7777AndHideThePanel) {
    SKIP_UNLESS_GAME_PORT_FREE();
    const ButtonCase& button = GetParam();
    PanelPeer peer;
    peer.m.Step();
    // A session already running is shut down first.
    peer.transport->SetConnectionData("127.0.0.1", testing::UdpPeer::FreePort());
    ASSERT_TRUE(peer.runtime->StartClient());
    peer.bootstrap->ShowHelp();
    peer.field->text = " 127.0.0.1 ";

    (peer.bootstrap->*button.press)();

    // Only joining reads the typed address.
    if (!button.server) {
        EXPECT_EQ(BootstrapManager::IPToConnectTo(*peer.m.engine), "127.0.0.1");
    }
    EXPECT_EQ(peer.transport->connectionData.address, "127.0.0.1");
    EXPECT_EQ(peer.transport->connectionData.port, kGamePort);
    // Hosting and serving listen on every interface, as the command line's do.
    EXPECT_EQ(peer.transport->connectionData.serverListenAddress, button.server ? "0.0.0.0" : "");
    EXPECT_EQ(peer.runtime->IsServer(), button.server);
    EXPECT_EQ(peer.runtime->IsClient(), button.client);
    if (button.server) {
        EXPECT_EQ(peer.transport->BoundPort(), kGamePort);
    }
    EXPECT_FALSE(peer.Shown(peer.background));
    EXPECT_FALSE(peer.Shown(peer.help));
    EXPECT_FALSE(peer.Shown(peer.helpButton));
    EXPECT_TRUE(peer.m.log->Contains("Network session shut down"));
    EXPECT_EQ(peer.error->text, "");
}

INSTANTIATE_TEST_SUITE_P(GamePort, DirectConnectButtons,
                         ::testing::Values(ButtonCase{"Host", &BootstrapManager::HostButton, true, true},
                                           ButtonCase{"Server", &BootstrapManager::ServerButton, true, false},
                                           ButtonCase{"Client", &BootstrapManager::ClientButton, false, true}),
                         [](const ::testing::TestParamInfo<ButtonCase>& info) { return info.param.name; });

}  // namespace
}  // namespace arena
