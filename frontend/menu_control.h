#pragma once

#include <cstdint>
#include <optional>
#include <stack>
#include <string>

#include "frontend/discovered_server_map.h"
#include "frontend/menu_title.h"
#include "frontend/server_discovery.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace arena {

class DropDown;
class ImagePanel;
class Label;
class NetworkRuntime;

// Drives the start menu: three panels on a navigation stack, the best score, the servers that
// answer on the local network in a drop-down, and the two ways into a match: hosting here or
// joining the chosen server. Reaches networking and discovery through the network root object.
class MenuControl : public Component {
public:
    static constexpr const char* kNetworkManagerName = "NetworkManager";
    static constexpr const char* kBestScoreKey = "Score";
    static constexpr const char* kBestScorePrefix = "最高分:";
    // Hosting listens here on every interface, so devices on the local network can join.
    static constexpr std::uint16_t kHostPort = 7777;

    // Set in the scene.
    Ref<ImagePanel> m_MainMenu;
    Ref<ImagePanel> m_RoomList;
    Ref<ImagePanel> m_MultiMenu;
    Ref<Label> m_HighScoreText;
    Ref<DropDown> m_Dropdowm;
    std::string m_InGameSceneName = "InGame";
    // The port a hosted game listens on; the command line's --port changes it.
    std::uint16_t hostPort = kHostPort;

    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

    void MultiButton();
    void RoomListButton();
    // Never leaves the stack empty: with only Main on it, Main stays.
    void Back();
    void ChooseMap();
    void Refresh();
    void EnterRoom();
    void StartLocalGame();
    void ExitGame();
    void OnServerChange(const std::string& change);

    // Makes a server known by other means than discovery (an address typed on the command
    // line) the chosen one.
    void ChooseServer(std::string address, DiscoveredServer server);

    // The menu's own empty map until the first discovery notification, the discovery's map after.
    const DiscoveredServerMap& DiscoveredServers() const;
    const DiscoveredServer& ChosenServer() const { return _server; }
    const std::string& ChosenServerIp() const { return _serverIp; }
    std::optional<MenuTitle> TopMenu() const;

private:
    void SetText();
    void MenuChange();
    void UpdateDropdownView();

    Ref<ServerDiscovery> m_Discovery;
    Ref<NetworkRuntime> m_NetworkManager;
    // Stays empty: the list until discovery first reports, and again should the discovery go.
    DiscoveredServerMap m_OwnServers;
    // From the first notification on, the list is the discovery's own map, read through
    // m_Discovery so it can never dangle.
    bool m_SharesDiscoveryMap = false;
    DiscoveredServer _server;
    std::string _serverIp;
    std::stack<MenuTitle> _menuStack;
    Subscription m_ServerChanged;
};

}  // namespace arena
