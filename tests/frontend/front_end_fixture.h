#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>

#include "frontend/bootstrap_manager.h"
#include "frontend/menu_control.h"
#include "frontend/server_discovery.h"
#include "platform/discovery/lan_discovery.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"
#include "platform/net/udp_transport.h"
#include "platform/ui/button.h"
#include "platform/ui/drop_down.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "scene_flow/scene_transition_handler.h"
#include "tests/platform/core/manual_engine.h"
#include "tests/platform/discovery/udp_peer.h"

namespace arena::testing {

// A UDP socket held on a port of every interface, so nothing else can listen there.
class PortBlocker {
public:
    explicit PortBlocker(std::uint16_t port = 0) {
        m_Socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        m_Bound = ::bind(m_Socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        socklen_t length = sizeof address;
        ::getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
    }
    PortBlocker(const PortBlocker&) = delete;
    PortBlocker& operator=(const PortBlocker&) = delete;
    ~PortBlocker() { ::close(m_Socket); }

    bool Bound() const { return m_Bound; }
    std::uint16_t Port() const { return m_Port; }

    // Whether a game could listen on this port right now.
    static bool IsFree(std::uint16_t port) { return PortBlocker(port).Bound(); }

private:
    int m_Socket = -1;
    bool m_Bound = false;
    std::uint16_t m_Port = 0;
};

// The widgets a start menu gives MenuControl.
struct MenuWidgets {
    ImagePanel* mainMenu = nullptr;
    ImagePanel* multiMenu = nullptr;
    ImagePanel* roomList = nullptr;
    Label* highScore = nullptr;
    DropDown* dropdown = nullptr;
    MenuControl* menu = nullptr;
};

// One peer as the game builds it: a launch scene with the scene transition handler and the
// persistent network root object, a start menu with MenuControl on its widgets (the main panel
// showing, the other two hidden), and an "InGame" scene with one marker object. Discovery uses
// a port of its own and the loopback network. Every approved client gets a bare character.
struct FrontEndPeer {
    FrontEndPeer() : m(ARENA_DATA_DIR), discoveryPort(UdpPeer::FreePort()) {
        SceneManager& scenes = m.engine->GetScenes();
        scenes.Register("Launch", 0, [this](Engine& engine) { BuildLaunch(engine); });
        scenes.Register("StartMenu", 1, [this](Engine& engine) { BuildMenu(engine); });
        scenes.Register("InGame", 2, [](Engine& engine) { engine.CreateObject("ArenaFloor"); });
        m.engine->GetTemplates().Register(Template(kCharacter, [](SceneObject& object) {
            object.tag = "Player";
            object.AddComponent<ReplicatedObject>();
        }));
    }

    static constexpr const char* kCharacter = "Character";

    // Loads the launch scene and runs until the menu has started.
    void Launch() {
        m.engine->GetScenes().LoadScene(0);
        Step(3);
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) m.Step();
    }

    SceneTransitionHandler* Handler() { return SceneTransitionHandler::sceneTransitionHandler(*m.engine); }
    const std::string& ActiveScene() const { return m.engine->GetScenes().ActiveSceneName(); }

    ManualEngine m;
    std::uint16_t discoveryPort;
    NetworkRuntime* runtime = nullptr;
    UdpTransport* transport = nullptr;
    LanDiscovery* lan = nullptr;
    ServerDiscovery* discovery = nullptr;
    MenuWidgets ui;

private:
    void BuildLaunch(Engine& engine) {
        engine.CreateObject("SceneTransitionHandler").AddComponent<SceneTransitionHandler>();
        SceneObject& root = engine.CreateObject(MenuControl::kNetworkManagerName);
        engine.MarkPersistent(root);
        transport = &root.AddComponent<UdpTransport>();
        runtime = &root.AddComponent<NetworkRuntime>();
        runtime->defaultPlayerTemplate = Template::IdOf(kCharacter);
        lan = &root.AddComponent<LanDiscovery>();
        lan->discoveryPort = discoveryPort;
        lan->broadcastAddress = "127.255.255.255";
        lan->startWithServer = false;
        discovery = &root.AddComponent<ServerDiscovery>();
    }

    void BuildMenu(Engine& engine) {
        ui = {};
        ui.mainMenu = &engine.CreateObject("MainMenu").AddComponent<ImagePanel>();
        SceneObject& multi = engine.CreateObject("MultiMenu");
        ui.multiMenu = &multi.AddComponent<ImagePanel>();
        multi.SetActive(false);
        SceneObject& rooms = engine.CreateObject("RoomList");
        ui.roomList = &rooms.AddComponent<ImagePanel>();
        ui.dropdown = &engine.CreateObject("Servers", &rooms.transform).AddComponent<DropDown>();
        rooms.SetActive(false);
        ui.highScore = &engine.CreateObject("HighScore").AddComponent<Label>();
        MenuControl& menu = engine.CreateObject("Menu").AddComponent<MenuControl>();
        menu.m_MainMenu = MakeRef(ui.mainMenu);
        menu.m_MultiMenu = MakeRef(ui.multiMenu);
        menu.m_RoomList = MakeRef(ui.roomList);
        menu.m_HighScoreText = MakeRef(ui.highScore);
        menu.m_Dropdowm = MakeRef(ui.dropdown);
        Ref<MenuControl> chooser = MakeRef(&menu);
        ui.dropdown->onValueChanged.Subscribe([chooser](int) {
            if (MenuControl* target = chooser.Get()) target->ChooseMap();
        });
        ui.menu = &menu;
    }
};

// Steps every peer until done() holds, with a short real pause so loopback traffic moves.
inline bool StepUntil(std::initializer_list<FrontEndPeer*> peers, const std::function<bool()>& done,
                      int frames = 300) {
    for (int frame = 0; frame < frames; ++frame) {
        for (FrontEndPeer* peer : peers) peer->Step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The direct-connect panel on its own, next to a network root object: the background holds the
// address field and the error text; the help button and the help picture sit beside it.
struct PanelPeer {
    PanelPeer() {
        SceneObject& root = m.engine->CreateObject(MenuControl::kNetworkManagerName);
        transport = &root.AddComponent<UdpTransport>();
        runtime = &root.AddComponent<NetworkRuntime>();
        SceneObject& panel = m.engine->CreateObject("DirectConnect");
        background = &m.engine->CreateObject("Background", &panel.transform).AddComponent<ImagePanel>();
        field = &m.engine->CreateObject("Address", &background->Object().transform).AddComponent<TextField>();
        error = &m.engine->CreateObject("Error", &background->Object().transform).AddComponent<Label>();
        helpButton = &m.engine->CreateObject("HelpButton", &panel.transform).AddComponent<Button>();
        help = &m.engine->CreateObject("Help", &panel.transform).AddComponent<ImagePanel>();
        help->Object().SetActive(false);
        bootstrap = &panel.AddComponent<BootstrapManager>();
        bootstrap->m_BgImg = MakeRef(background);
        bootstrap->m_HostIpInput = MakeRef(field);
        bootstrap->m_ErrorText = MakeRef(error);
        bootstrap->m_HelpButton = MakeRef(helpButton);
        bootstrap->m_HelpImg = MakeRef(help);
    }

    bool Shown(const Component* widget) const { return widget->Object().ActiveSelf(); }

    ManualEngine m;
    UdpTransport* transport = nullptr;
    NetworkRuntime* runtime = nullptr;
    ImagePanel* background = nullptr;
    TextField* field = nullptr;
    Label* error = nullptr;
    Button* helpButton = nullptr;
    ImagePanel* help = nullptr;
    BootstrapManager* bootstrap = nullptr;
};

}  // namespace arena::testing
