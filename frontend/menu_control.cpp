/*
 * Drives the main menu: its panels, the list of servers found on the local network, and the ways
 * into a game. OnCreate looks up the discovery and the network runtime, and OnStart begins
 * listening and searching. Each discovery change rebuilds the drop-down, whose choice is kept in
 * _server and _serverIp until EnterRoom connects to it. StartLocalGame hosts instead and switches
 * to the game scene. The visible panel follows the top of _menuStack.
 */
#include "frontend/menu_control.h"

#include <algorithm>

#include "frontend/menu_notice.h"
#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "platform/ui/drop_down.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/label.h"
#include "platform/ui/translated_text.h"
#include "scene_flow/scene_transition_handler.h"

namespace arena {

namespace {

void Show(const Ref<ImagePanel>& panel, bool shown) {
    if (ImagePanel* widget = panel.Get()) widget->Object().SetActive(shown);
}

}  // namespace

// Both references stay empty when the object is not found; the methods that use them check for
// that, so the menu still opens.
void MenuControl::OnCreate() {
    SceneObject* root = GetEngine().Find(kNetworkManagerName);
    if (root == nullptr) {
        GetEngine().GetLog().Info("  network manager not find ");
        return;
    }
    m_Discovery = MakeRef(root->GetComponent<ServerDiscovery>());
    m_NetworkManager = MakeRef(root->GetComponent<NetworkRuntime>());
}

void MenuControl::OnStart() {
    if (DropDown* dropdown = m_Dropdowm.Get()) dropdown->ClearOptions();
    if (ServerDiscovery* discovery = m_Discovery.Get()) {
        // Listens before the search starts, so that no early answer is missed.
        m_ServerChanged = discovery->onServerChange.Listen([this](const std::string& change) { OnServerChange(change); });
        // The discovery can still be running from an earlier visit to the menu, so it is stopped
        // before it starts afresh.
        discovery->StopClientDiscover();
        discovery->StrarClientDiscovery();
    }
    // MenuChange is not called here: the panels first appear as the scene has them.
    _menuStack.push(MenuTitle::Main);
    SetText();
    SetRoomStatus(kSearchingText);
    m_LastSearch = GetEngine().GetTime().time;
}

// Searches again only while the room list is on top. OnStart and RoomListButton also set
// m_LastSearch, so a full interval passes after their searches too.
void MenuControl::OnFrame() {
    ServerDiscovery* discovery = m_Discovery.Get();
    if (discovery == nullptr || TopMenu() != MenuTitle::RoomList) return;
    const double now = GetEngine().GetTime().time;
    if (now - m_LastSearch < kSearchSeconds) return;
    m_LastSearch = now;
    // Silent servers are dropped before the new search goes out.
    discovery->ForgetSilent(kForgetSeconds);
    discovery->SearchAgain();
}

void MenuControl::SetRoomStatus(TextId text, std::vector<std::string> values) {
    if (Label* label = m_RoomStatus.Get()) TranslatedText::Set(*label, text, std::move(values));
}

// A server named Den on port 7777 reads "Den", two spaces, its address and ":7777". The text also
// identifies an option in UpdateDropdownView and ChooseMap, so both must build it here.
std::string MenuControl::OptionText(const DiscoveredServerMap::Entry& entry) {
    const std::string where = entry.AddressText() + ":" + std::to_string(entry.server.Port);
    return entry.server.ServerName.empty() ? where : entry.server.ServerName + "  " + where;
}

void MenuControl::OnDestroyed() {
    // The discovery outlives the menu; a notification must not reach a menu that is gone.
    m_ServerChanged.Cancel();
}

void MenuControl::SetText() {
    const int best = GetEngine().GetStore().GetInt(kBestScoreKey, 0);
    if (Label* label = m_HighScoreText.Get()) TranslatedText::Set(*label, kBestScoreText, {std::to_string(best)});
}

// Calling top() on an empty std::stack is undefined, hence the optional.
std::optional<MenuTitle> MenuControl::TopMenu() const {
    if (_menuStack.empty()) return std::nullopt;
    return _menuStack.top();
}

void MenuControl::MenuChange() {
    const std::optional<MenuTitle> top = TopMenu();
    if (!top) return;
    switch (*top) {
        case MenuTitle::Main:
        case MenuTitle::Multi:
        case MenuTitle::RoomList:
            // Each panel is compared with the top entry, so one is shown and the other two are
            // hidden by the same three lines.
            Show(m_MainMenu, *top == MenuTitle::Main);
            Show(m_MultiMenu, *top == MenuTitle::Multi);
            Show(m_RoomList, *top == MenuTitle::RoomList);
            break;
    }
}

void MenuControl::MultiButton() {
    _menuStack.push(MenuTitle::Multi);
    MenuChange();
}

void MenuControl::RoomListButton() {
    _menuStack.push(MenuTitle::RoomList);
    MenuChange();
    // Ask at once: the list on show is a fresh one.
    m_LastSearch = GetEngine().GetTime().time;
    if (ServerDiscovery* discovery = m_Discovery.Get()) discovery->SearchAgain();
}

// From Main, Multi, RoomList this goes back to Multi and then to Main, where further presses
// change nothing.
void MenuControl::Back() {
    // An empty stack names no panel; the main panel is where going back ends.
    if (_menuStack.size() > 1) _menuStack.pop();
    MenuChange();
}

// Gives the menu's own map until OnServerChange has run once, and the discovery's live map after
// that. The reference follows later changes, so indexes into it are good only for the moment.
const DiscoveredServerMap& MenuControl::DiscoveredServers() const {
    const ServerDiscovery* discovery = m_Discovery.Get();
    return m_SharesDiscoveryMap && discovery != nullptr ? discovery->discoveredServers : m_OwnServers;
}

void MenuControl::OnServerChange(const std::string& /*change*/) {
    GetEngine().GetLog().WriteLimited(LogLevel::Info, "found change", "found change");
    m_SharesDiscoveryMap = m_Discovery.Get() != nullptr;
    UpdateDropdownView();
}

// Rebuilds the options from scratch in the map's order, which ChooseMap relies on when it uses the
// drop-down index as a position in the map.
void MenuControl::UpdateDropdownView() {
    DropDown* dropdown = m_Dropdowm.Get();
    if (dropdown == nullptr) return;
    dropdown->ClearOptions();
    const DiscoveredServerMap& servers = DiscoveredServers();
    std::vector<std::string> listed;
    for (const DiscoveredServerMap::Entry& entry : servers) listed.push_back(OptionText(entry));
    Log& log = GetEngine().GetLog();
    // The old and new lists are compared both ways, so the log shows only servers that came or
    // went, not the whole list at each answer. A server that changes its name appears as one of
    // each.
    for (const std::string& option : listed) {
        if (std::find(m_Listed.begin(), m_Listed.end(), option) == m_Listed.end()) log.Info("Room list: + " + option);
    }
    for (const std::string& option : m_Listed) {
        if (std::find(listed.begin(), listed.end(), option) == listed.end()) log.Info("Room list: - " + option);
    }
    m_Listed = listed;
    dropdown->AddOptions(listed);
    if (servers.Empty()) {
        SetRoomStatus(kSearchingText);
        return;
    }
    SetRoomStatus("rooms.found"_text, {std::to_string(servers.Size())});
    const DiscoveredServerMap::Entry& first = *servers.begin();
    // The map is not empty here and listed has one text per server, so front() exists.
    dropdown->captionText = listed.front();
    // The first server becomes the choice at once, so EnterRoom works without the player touching
    // the list.
    _server = first.server;
    _serverIp = first.AddressText();
}

void MenuControl::ChooseMap() {
    DropDown* dropdown = m_Dropdowm.Get();
    if (dropdown == nullptr) return;
    const int index = dropdown->Value();
    GetEngine().GetLog().Info(std::to_string(index));
    // The caption must still be the option the list shows for that server: after a refresh the
    // old options stay until the next answer and choose nothing.
    const DiscoveredServerMap& servers = DiscoveredServers();
    // The map may have shrunk since the options were made, so the index is checked against its
    // present size.
    if (index < 0 || static_cast<std::size_t>(index) >= servers.Size()) return;
    const DiscoveredServerMap::Entry& entry = *(servers.begin() + index);
    // The index alone could now mean another server; a caption that differs leaves the earlier
    // choice in place.
    if (dropdown->captionText != OptionText(entry)) return;
    _server = entry.server;
    _serverIp = entry.AddressText();
}

// Sets the choice directly, without the drop-down and without checking that the server is in the
// map.
void MenuControl::ChooseServer(std::string address, DiscoveredServer server) {
    _serverIp = std::move(address);
    _server = std::move(server);
}

void MenuControl::Refresh() {
    if (ServerDiscovery* discovery = m_Discovery.Get()) discovery->RefshClientDiscovery();
}

void MenuControl::EnterRoom() {
    NetworkRuntime* runtime = m_NetworkManager.Get();
    UdpTransport* transport = runtime != nullptr ? runtime->GetTransport() : nullptr;
    if (transport == nullptr) return;
    Log& log = GetEngine().GetLog();
    // Nothing has been chosen yet, so the player is asked to pick a room and no connection is
    // tried.
    if (_serverIp.empty()) {
        SetRoomStatus(kChooseRoomText);
        return;
    }
    log.Info("IP:" + _serverIp);
    log.Info("Port:" + std::to_string(_server.Port));
    transport->SetConnectionData(_serverIp, _server.Port);
    // Reports only a start that fails at once; how the attempt goes on from there is not known at
    // this point.
    if (!runtime->StartClient()) SetRoomStatus("rooms.cannot_connect"_text, {_serverIp + ":" + std::to_string(_server.Port)});
}

// The order matters: the transport gets its addresses before StartHost uses them, and the scene is
// switched only once the host runs, so a failed start leaves the player in the menu with a notice.
void MenuControl::StartLocalGame() {
    Engine& engine = GetEngine();
    Log& log = engine.GetLog();
    log.Info("StartLocalGame");
    NetworkRuntime* runtime = NetworkRuntime::Current(engine);
    UdpTransport* transport = runtime != nullptr ? runtime->GetTransport() : nullptr;
    if (transport == nullptr) {
        log.Error("Failed to start host.");
        return;
    }
    // Every interface, so devices on the local network can join.
    transport->SetConnectionData("127.0.0.1", hostPort, "0.0.0.0");
    if (!runtime->StartHost()) {
        log.Error("Failed to start host.");
        if (MenuNotice* notice = m_Notice.Get()) {
            notice->Show(TextTable::Of(engine).Format(kCannotHostText, {std::to_string(hostPort)}));
        }
        return;
    }
    SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(engine);
    if (handler == nullptr) {
        log.Error("No scene transition handler to switch to " + m_InGameSceneName);
        return;
    }
    handler->RegisterCallbacks();
    handler->SwitchScene(m_InGameSceneName);
}

void MenuControl::ExitGame() { GetEngine().Quit(); }

}  // namespace arena
