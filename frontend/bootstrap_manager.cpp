/*
 * Runs the direct-connect panel from its address field to a started network session. OnStart
 * stores the cleaned field text and then offers this device's own IPv4 address. The three start
 * buttons meet in StartNetworking, which checks a client's address, ends any running session, sets
 * the transport's connection data and starts the chosen role. Only a successful start hides the
 * panel; ExitGame stops the session and brings it back.
 */
#include "frontend/bootstrap_manager.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <optional>
#include <regex>

#include "frontend/menu_notice.h"
#include "frontend/server_address.h"

#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "platform/ui/button.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/translated_text.h"

namespace arena {

namespace {

// Kept per engine and not per panel, so the address outlasts any one panel.
struct SharedAddress {
    std::string text = BootstrapManager::kFallbackAddress;
};

template <class T>
void SetShown(const Ref<T>& widget, bool shown) {
    if (T* target = widget.Get()) target->Object().SetActive(shown);
}

}  // namespace

std::string& BootstrapManager::IPToConnectTo(Engine& engine) { return engine.PerEngine<SharedAddress>().text; }

// The hyphen and the colon go too: "my-host:80" becomes "myhost80". A typed target is therefore
// parsed as it stands in StartNetworking, and cleaned this way only when parsing fails.
std::string BootstrapManager::Sanitize(const std::string& dirtyString) {
    static const std::regex kNotAddressCharacter("[^A-Za-z0-9.]");
    return std::regex_replace(dirtyString, kNotAddressCharacter, "");
}

void BootstrapManager::OnStart() {
    TextField* field = m_HostIpInput.Get();
    std::string& address = IPToConnectTo(GetEngine());
    address = Sanitize(field != nullptr ? field->text : std::string());
    GetEngine().GetLog().Info(address);
    // Only the field gets the fallback; the shared address stays empty.
    if (address.empty() && field != nullptr) field->text = kFallbackAddress;
    // Runs last, so an IPv4 address found here replaces whatever the field held.
    GetIP();
}

// Any failure is logged and gives an empty list, which GetIP treats as nothing to fill in.
std::vector<BootstrapManager::HostAddress> BootstrapManager::ResolveThisDevice(Engine& engine) {
    std::vector<HostAddress> addresses;
    char name[256] = {};
    // The last byte is held back and stays zero, because gethostname need not terminate a name it
    // had to cut short.
    if (::gethostname(name, sizeof name - 1) != 0) {
        engine.GetLog().Error("Cannot read this device's host name");
        return addresses;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (const int failed = ::getaddrinfo(name, nullptr, &hints, &list); failed != 0) {
        engine.GetLog().Error(std::string("Cannot resolve this device's host name ") + name + ": " +
                              ::gai_strerror(failed));
        return addresses;
    }
    for (const addrinfo* at = list; at != nullptr; at = at->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = nullptr;
        if (at->ai_family == AF_INET) {
            raw = &reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr;
        } else if (at->ai_family == AF_INET6) {
            raw = &reinterpret_cast<const sockaddr_in6*>(at->ai_addr)->sin6_addr;
        }
        // Entries of other families leave raw null and are skipped.
        if (raw != nullptr && ::inet_ntop(at->ai_family, raw, text, sizeof text) != nullptr) {
            addresses.push_back({at->ai_family == AF_INET, text});
        }
    }
    ::freeaddrinfo(list);
    return addresses;
}

void BootstrapManager::GetIP() { GetIP(ResolveThisDevice(GetEngine())); }

// Stops at the first IPv4 address, so later ones are not even logged; without one the field keeps
// its text.
void BootstrapManager::GetIP(const std::vector<HostAddress>& addresses) {
    for (const HostAddress& address : addresses) {
        GetEngine().GetLog().Info(address.text);
        if (!address.ipv4) continue;
        if (TextField* field = m_HostIpInput.Get()) field->text = address.text;
        return;
    }
}

void BootstrapManager::HostButton() { StartNetworking(StartAs::Host); }
void BootstrapManager::ServerButton() { StartNetworking(StartAs::Server); }
void BootstrapManager::ClientButton() { StartNetworking(StartAs::Client); }

void BootstrapManager::ShowError(const std::string& text) {
    if (Label* error = m_ErrorText.Get()) error->text = text;
}

void BootstrapManager::StartNetworking(StartAs mode) {
    Engine& engine = GetEngine();
    std::optional<ServerAddress> target;
    if (mode == StartAs::Client) {
        const TextField* field = m_HostIpInput.Get();
        const std::string typed = field != nullptr ? field->text : std::string();
        std::string& address = IPToConnectTo(engine);
        std::string problem;
        // The panel's port is passed along for an address that names none.
        target = ServerAddress::Parse(typed, port, &problem);
        address = target ? target->host : Sanitize(typed);
        engine.GetLog().Info(address);
        if (!target) {
            // Nothing address-like at all reads as no address.
            ShowError(TextTable::Of(engine).Get(address.empty() ? kMissingAddressText : TextId{problem}));
            // Returns before Shutdown below, so a mistyped address does not end a running session.
            return;
        }
    }
    NetworkRuntime* runtime = NetworkRuntime::Current(engine);
    UdpTransport* transport = runtime != nullptr ? runtime->GetTransport() : nullptr;
    if (transport == nullptr) {
        engine.GetLog().Error("The direct-connect panel finds no network runtime with a transport");
        return;
    }
    runtime->Shutdown(false);
    // A runtime that still reports a role after Shutdown is not started again; the panel stays and
    // the button can be pressed once more.
    if (runtime->IsClient() || runtime->IsServer()) return;
    bool started = false;
    switch (mode) {
        case StartAs::Host:
        case StartAs::Server:
            // The first address is the one to connect to, and listenAddress is the one the server
            // side binds, which decides who can reach it.
            transport->SetConnectionData(kFallbackAddress, port, listenAddress);
            started = mode == StartAs::Host ? runtime->StartHost() : runtime->StartServer();
            if (!started) ShowError(TextTable::Of(engine).Format("direct.cannot_serve"_text, {std::to_string(port)}));
            break;
        case StartAs::Client:
            // The target is always set here, since a failed parse has already returned.
            transport->SetConnectionData(target->host, target->port);
            started = runtime->StartClient();
            if (!started) {
                ShowError(MenuNotice::TextFor(TextTable::Of(engine), runtime->LastSessionEnd(), target->host, runtime->protocolVersion));
            }
            break;
    }
    if (!started) return;
    // HideMenu does not touch the error label, so an old message is emptied here.
    ShowError("");
    HideMenu();
}

void BootstrapManager::HideMenu() {
    SetShown(m_BgImg, false);
    SetShown(m_HelpImg, false);
    SetShown(m_HelpButton, false);
}

// The help picture is left out on purpose of the three that HideMenu hides: it opens only through
// ShowHelp.
void BootstrapManager::ShowMenu() {
    SetShown(m_BgImg, true);
    SetShown(m_HelpButton, true);
}

// Works in two stages: with a session running it only ends that session and shows the panel, and
// the next press, with nothing running, quits.
void BootstrapManager::ExitGame() {
    NetworkRuntime* runtime = NetworkRuntime::Current(GetEngine());
    if (runtime == nullptr || (!runtime->IsClient() && !runtime->IsServer())) {
        GetEngine().Quit();
        return;
    }
    runtime->Shutdown(false);
    ShowMenu();
}

void BootstrapManager::ShowHelp() { SetShown(m_HelpImg, true); }
void BootstrapManager::HideHelp() { SetShown(m_HelpImg, false); }

}  // namespace arena
