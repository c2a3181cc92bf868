/*
 * Checks the start panel: how the typed address is cleaned and kept, what the client, server and
 * exit buttons do to the network runtime, and how help is shown. PanelPeer builds an engine with
 * the panel in it, and the first Step is what runs the panel's start-up, so tests that need a
 * started panel step once before pressing anything. The address to connect to is kept per engine,
 * not per panel, and is read through IPToConnectTo. One more test covers the separate quit
 * component.
 */
#include "frontend/bootstrap_manager.h"

#include <gtest/gtest.h>

#include "frontend/application_manager.h"
#include "tests/frontend/front_end_fixture.h"

namespace arena {
namespace {

using testing::PanelPeer;

TEST(BootstrapManager, SanitizeKeepsOnlyLettersDigitsAndFullStops) {
    const std::pair<std::string, std::string> cases[] = {
        {" 192.168.1.20 ", "192.168.1.20"},
        {"\t10.0.0.7\n", "10.0.0.7"},
        {"192.168.1.20:7777", "192.168.1.207777"},
        {"-", ""},
        {"", ""},
        {"   ", ""},
        {"myHost.local", "myHost.local"},
        {"fe80::1%eth0", "fe801eth0"},
        {"主机 127.0.0.1", "127.0.0.1"},
    };
    for (const auto& [dirty, clean] : cases) EXPECT_EQ(BootstrapManager::Sanitize(dirty), clean) << dirty;
}

TEST(BootstrapManager, StartUpFillsAnEmptyFieldAndThenTheDeviceAddress) {
    PanelPeer peer;
    peer.m.Step();
    // The address is taken from the still empty field before the device's own is written there, so
    // it stays empty while the field already shows something.
    EXPECT_EQ(BootstrapManager::IPToConnectTo(*peer.m.engine), "");
    // Mirrors the choice made at start-up, so that the test holds on any machine: the first IPv4
    // address, or loopback if the device has none.
    std::string expected = "127.0.0.1";
    for (const auto& address : BootstrapManager::ResolveThisDevice(*peer.m.engine)) {
        if (address.ipv4) {
            expected = address.text;
            break;
        }
    }
    EXPECT_EQ(peer.field->text, expected);
}

TEST(BootstrapManager, StartUpKeepsWhatTheFieldHeldSanitised) {
    PanelPeer peer;
    peer.field->text = " 10.0.0.9:1 ";
    peer.m.Step();
    // Only the colon and the spaces go, so the 9 and the 1 close up into 91.
    EXPECT_EQ(BootstrapManager::IPToConnectTo(*peer.m.engine), "10.0.0.91");
    EXPECT_TRUE(peer.m.log->Contains("10.0.0.91"));
}

TEST(BootstrapManager, GetIPTakesTheFirstIPv4Address) {
    using Address = BootstrapManager::HostAddress;
    struct Case {
        std::vector<Address> addresses;
        std::string field;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {{{false, "fe80::1"}, {true, "192.168.1.20"}, {true, "10.0.0.5"}}, "192.168.1.20", {"fe80::1", "192.168.1.20"}},
        {{{true, "10.0.0.5"}}, "10.0.0.5", {"10.0.0.5"}},
        {{{false, "::1"}}, "typed", {"::1"}},
        {{}, "typed", {}},
    };
    for (const Case& c : cases) {
        PanelPeer peer;
        peer.field->text = "typed";
        peer.bootstrap->GetIP(c.addresses);
        EXPECT_EQ(peer.field->text, c.field);
        std::vector<std::string> logged;
        for (const auto& line : peer.m.log->lines) logged.push_back(line.text);
        EXPECT_EQ(logged, c.logged);
    }
}

TEST(BootstrapManager, AnEmptyAddressShowsTheErrorAndLeavesTheRuntimeAlone) {
    // Only joining reads the address; hosting and serving listen on every interface.
    for (auto press : {&BootstrapManager::ClientButton}) {
        PanelPeer peer;
        peer.m.Step();
        peer.transport->SetConnectionData("127.0.0.1", testing::UdpPeer::FreePort());
        // A client is started first so that there is a session to lose: the refused press must
        // leave it running.
        ASSERT_TRUE(peer.runtime->StartClient());
        peer.field->text.assign(1, '-');  // a plain assignment trips a GCC 12 -Wrestrict false alarm
        (peer.bootstrap->*press)();
        EXPECT_EQ(peer.error->text, "请输入主机ip");
        EXPECT_TRUE(peer.runtime->IsClient());
        EXPECT_FALSE(peer.m.log->Contains("Network session shut down"));
        EXPECT_TRUE(peer.Shown(peer.background));
        EXPECT_TRUE(peer.Shown(peer.helpButton));
        // The dash cleans to nothing, and that empty address is stored even though the press is
        // refused.
        EXPECT_EQ(BootstrapManager::IPToConnectTo(*peer.m.engine), "");
    }
}

TEST(BootstrapManager, ExitGameShutsARunningSessionDownAndShowsThePanelWithoutHelp) {
    PanelPeer peer;
    peer.m.Step();
    peer.bootstrap->port = testing::UdpPeer::FreePort();
    peer.field->text = "127.0.0.1";
    // Opened beforehand so that ExitGame has a help picture to close.
    peer.bootstrap->ShowHelp();
    peer.bootstrap->ClientButton();
    // Nothing listens on the port, but the runtime counts as a client from the moment it is
    // started, which is all that ExitGame needs to find.
    ASSERT_TRUE(peer.runtime->IsClient());
    ASSERT_FALSE(peer.Shown(peer.background));

    peer.bootstrap->ExitGame();
    EXPECT_FALSE(peer.runtime->IsListening());
    EXPECT_TRUE(peer.Shown(peer.background));
    EXPECT_TRUE(peer.Shown(peer.helpButton));
    EXPECT_FALSE(peer.Shown(peer.help));
    EXPECT_FALSE(peer.m.engine->QuitRequested());

    // With nothing running, the same button leaves the game.
    peer.bootstrap->ExitGame();
    EXPECT_TRUE(peer.m.engine->QuitRequested());
}

TEST(BootstrapManager, ListensWhereItIsToldToAndStillSwitchesNoScene) {
    PanelPeer peer;
    peer.m.Step();
    // Port 0 asks the system for any free port, so the test cannot clash with a running program.
    // BoundPort then tells which one was given.
    peer.bootstrap->port = 0;
    peer.bootstrap->listenAddress = "127.0.0.1";
    // Differs from the listen address, so that it would show up below if serving read the field.
    peer.field->text = "10.20.30.40";
    peer.bootstrap->ServerButton();
    ASSERT_TRUE(peer.runtime->IsServer());
    // The address field is for joining only.
    EXPECT_EQ(peer.transport->connectionData.address, "127.0.0.1");
    EXPECT_EQ(peer.transport->connectionData.serverListenAddress, "127.0.0.1");
    EXPECT_NE(peer.transport->BoundPort(), 0);
    EXPECT_EQ(peer.m.engine->GetScenes().ActiveSceneName(), "");
}

TEST(BootstrapManager, HelpPictureShowsAndHides) {
    PanelPeer peer;
    peer.m.Step();
    EXPECT_FALSE(peer.Shown(peer.help));
    peer.bootstrap->ShowHelp();
    EXPECT_TRUE(peer.Shown(peer.help));
    peer.bootstrap->HideHelp();
    EXPECT_FALSE(peer.Shown(peer.help));
}

TEST(BootstrapManager, TheAddressIsSharedByEveryPanelOfTheEngine) {
    PanelPeer peer;
    peer.m.Step();
    BootstrapManager& second = peer.m.engine->CreateObject("Second").AddComponent<BootstrapManager>();
    peer.field->text = "-";
    peer.bootstrap->ClientButton();
    // Pressed on the first panel but read through the second one's engine, which is the same
    // engine and so gives the emptied address.
    EXPECT_EQ(BootstrapManager::IPToConnectTo(second.GetEngine()), "");
    testing::ManualEngine other;
    // An engine where no panel has stored anything answers with loopback, which also shows that
    // the value is not shared between engines.
    EXPECT_EQ(BootstrapManager::IPToConnectTo(*other.engine), "127.0.0.1");
}

TEST(ApplicationManager, QuitLeavesTheApplication) {
    testing::ManualEngine m;
    ApplicationManager& app = m.engine->CreateObject("Quit").AddComponent<ApplicationManager>();
    EXPECT_FALSE(m.engine->QuitRequested());
    app.Quit();
    EXPECT_TRUE(m.engine->QuitRequested());
}

}  // namespace
}  // namespace arena
