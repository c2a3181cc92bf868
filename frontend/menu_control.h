#pragma once

#include <cstdint>
#include <optional>
#include <stack>
#include <string>
#include <vector>

#include "frontend/discovered_server_map.h"
#include "frontend/menu_title.h"
#include "frontend/server_discovery.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/text_table.h"

namespace arena {

class DropDown;
class ImagePanel;
class Label;
class MenuNotice;
class NetworkRuntime;

// Drives the start menu: three panels on a navigation stack, the best score, the servers that
// answer on the local network in a drop-down (by name and address, searched again every few
// seconds while the room list shows, a server that stopped answering dropped), and the two ways
// into a match: hosting here or joining the chosen server. Reaches networking and discovery
// through the network root object.
class MenuControl : public Component {
public:
    static constexpr const char* kNetworkManagerName = "NetworkManager";
    static constexpr const char* kBestScoreKey = "Score";
    static constexpr TextId kBestScoreText = "menu.best_score"_text;
    // Hosting listens here on every interface, so devices on the local network can join.
    static constexpr std::uint16_t kHostPort = 7777;
    // While the room list shows, the search goes out again this often, and a server that has
    // not answered for kForgetSeconds leaves the list.
    static constexpr double kSearchSeconds = 2.0;
    static constexpr double kForgetSeconds = 7.0;
    static constexpr TextId kSearchingText = "rooms.searching"_text;
    static constexpr TextId kChooseRoomText = "rooms.choose_first"_text;

    // Set in the scene.
    Ref<ImagePanel> m_MainMenu;
    Ref<ImagePanel> m_RoomList;
    Ref<ImagePanel> m_MultiMenu;
    Ref<Label> m_HighScoreText;
    Ref<DropDown> m_Dropdowm;
    // The room list's line under the drop-down: searching, how many were found, what to do.
    Ref<Label> m_RoomStatus;
    // Tells the player why hosting did not start.
    Ref<MenuNotice> m_Notice;
    static constexpr TextId kCannotHostText = "direct.cannot_serve"_text;
    std::string m_InGameSceneName = "InGame";
    // The port a hosted game listens on; the command line's --port changes it.
    std::uint16_t hostPort = kHostPort;

    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;
    void OnFrame() override;

    // How a server is listed: its name, then where it is.
    static std::string OptionText(const DiscoveredServerMap::Entry& entry);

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
    void SetRoomStatus(TextId text, std::vector<std::string> values = {});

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
    // What the drop-down listed last, to log what changed rather than the whole list.
    std::vector<std::string> m_Listed;
    double m_LastSearch = 0.0;
};

}  // namespace arena
