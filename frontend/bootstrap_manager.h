#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/text_table.h"

namespace arena {

class Button;
class ImagePanel;
class Label;
class TextField;

// The direct-connect panel: starts networking as host or dedicated server (listening on every
// interface) or as client of a typed ADDR[:PORT], in the scene it sits in (it switches no scene
// itself), hides itself once started, shows and hides a help picture, and stops the networking
// again or quits. A malformed address or a start that fails is told in its error text, and the
// panel stays.
class BootstrapManager : public Component {
public:
    static constexpr TextId kMissingAddressText = "direct.missing_address"_text;
    static constexpr const char* kFallbackAddress = "127.0.0.1";
    static constexpr std::uint16_t kGamePort = 7777;

    // One address of this device, as the system resolved its host name.
    struct HostAddress {
        bool ipv4 = false;
        std::string text;
    };

    // The last sanitised address, shared by every panel of the engine.
    static std::string& IPToConnectTo(Engine& engine);

    // Set in the scene.
    Ref<Label> m_ErrorText;
    Ref<TextField> m_HostIpInput;
    Ref<ImagePanel> m_BgImg;
    Ref<ImagePanel> m_HelpImg;
    Ref<Button> m_HelpButton;
    // The game port: hosting and serving listen on it, and joining uses it when the address
    // names none; the command line's --port changes it.
    std::uint16_t port = kGamePort;
    std::string listenAddress = "0.0.0.0";

    void OnStart() override;

    void HostButton();
    void ServerButton();
    void ClientButton();
    void ExitGame();
    void ShowHelp();
    void HideHelp();
    // The panel again, after a join that came to nothing.
    void ShowMenu();

    // Keeps only the ASCII letters, digits and full stops, in their order.
    static std::string Sanitize(const std::string& dirtyString);

    // Fills the address field with this device's first IPv4 address.
    void GetIP();
    // The same from a given address list, in the order the system resolved it.
    void GetIP(const std::vector<HostAddress>& addresses);
    static std::vector<HostAddress> ResolveThisDevice(Engine& engine);

private:
    enum class StartAs { Host, Server, Client };

    void StartNetworking(StartAs mode);
    void HideMenu();
    void ShowError(const std::string& text);
};

}  // namespace arena
