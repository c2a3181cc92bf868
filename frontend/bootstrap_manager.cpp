#include "frontend/bootstrap_manager.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <regex>

#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "platform/ui/button.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"

namespace arena {

namespace {

struct SharedAddress {
    std::string text = BootstrapManager::kFallbackAddress;
};

template <class T>
void SetShown(const Ref<T>& widget, bool shown) {
    if (T* target = widget.Get()) target->Object().SetActive(shown);
}

}  // namespace

std::string& BootstrapManager::IPToConnectTo(Engine& engine) { return engine.PerEngine<SharedAddress>().text; }

std::string BootstrapManager::Sanitize(const std::string& dirtyString) {
    static const std::regex kNotAddressCharacter("[^A-Za-z0-9.]");
    return std::regex_replace(dirtyString, kNotAddressCharacter, "");
}

void BootstrapManager::OnStart() {
    TextField* field = m_HostIpInput.Get();
    std::string& address = IPToConnectTo(GetEngine());
    address = Sanitize(field != nullptr ? field->text : std::string());
    GetEngine().GetLog().Info(address);
    if (address.empty() && field != nullptr) field->text = kFallbackAddress;
    GetIP();
}

std::vector<BootstrapManager::HostAddress> BootstrapManager::ResolveThisDevice(Engine& engine) {
    std::vector<HostAddress> addresses;
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        engine.GetLog().Error("Cannot read this device's host name");
        return addresses;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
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
        if (raw != nullptr && ::inet_ntop(at->ai_family, raw, text, sizeof text) != nullptr) {
            addresses.push_back({at->ai_family == AF_INET, text});
        }
    }
    ::freeaddrinfo(list);
    return addresses;
}

void BootstrapManager::GetIP() { GetIP(ResolveThisDevice(GetEngine())); }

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

void BootstrapManager::StartNetworking(StartAs mode) {
    Engine& engine = GetEngine();
    TextField* field = m_HostIpInput.Get();
    std::string& address = IPToConnectTo(engine);
    address = Sanitize(field != nullptr ? field->text : std::string());
    engine.GetLog().Info(address);
    if (address.empty()) {
        if (Label* error = m_ErrorText.Get()) error->text = kMissingAddressText;
        return;
    }
    NetworkRuntime* runtime = NetworkRuntime::Current(engine);
    UdpTransport* transport = runtime != nullptr ? runtime->GetTransport() : nullptr;
    if (transport == nullptr) {
        engine.GetLog().Error("The direct-connect panel finds no network runtime with a transport");
        return;
    }
    runtime->Shutdown(false);
    if (runtime->IsClient() || runtime->IsServer()) return;
    transport->SetConnectionData(address, port, listenAddress);
    switch (mode) {
        case StartAs::Host:
            runtime->StartHost();
            break;
        case StartAs::Server:
            runtime->StartServer();
            break;
        case StartAs::Client:
            runtime->StartClient();
            break;
    }
    HideMenu();
}

void BootstrapManager::HideMenu() {
    SetShown(m_BgImg, false);
    SetShown(m_HelpImg, false);
    SetShown(m_HelpButton, false);
}

void BootstrapManager::ShowMenu() {
    SetShown(m_BgImg, true);
    SetShown(m_HelpButton, true);
}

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
