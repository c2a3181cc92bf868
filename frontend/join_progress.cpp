/*
 * Follows the network runtime frame by frame and swaps the menu panels for a connecting panel
 * while a join is pending. OnFrame calls Begin when an attempt appears and End when it has gone
 * without a connection; Cancel shuts the attempt down itself. m_Active tells whether the swap is
 * in force, and m_Hidden which panels to bring back.
 */
#include "frontend/join_progress.h"

#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "platform/ui/label.h"
#include "platform/ui/translated_text.h"

namespace arena {

namespace {

// A host is client and server at once and has nothing to wait for, so it does not count as
// joining.
bool Joining(const NetworkRuntime* runtime) {
    return runtime != nullptr && runtime->IsClient() && !runtime->IsServer() && !runtime->IsConnectedClient();
}

}  // namespace

void JoinProgress::OnFrame() {
    const NetworkRuntime* runtime = NetworkRuntime::Current(GetEngine());
    if (Joining(runtime)) {
        if (!m_Active) Begin();
        return;
    }
    if (!m_Active) return;
    if (runtime != nullptr && runtime->IsConnectedClient()) {
        // In: the server's scene switch takes the player into the match.
        if (Label* text = m_Text.Get()) TranslatedText::Set(*text, kJoinedText);
        // m_Active stays set after the join, so a connection lost while this component still runs
        // goes through End and the menu returns.
        return;
    }
    End();
}

void JoinProgress::Begin() {
    m_Active = true;
    m_Hidden.clear();
    for (const Ref<SceneObject>& covered : m_Covered) {
        SceneObject* panel = covered.Get();
        // Panels that were already closed are not recorded, so End does not open them.
        if (panel == nullptr || !panel->ActiveSelf()) continue;
        panel->SetActive(false);
        m_Hidden.push_back(covered);
    }
    std::string where;
    if (const NetworkRuntime* runtime = NetworkRuntime::Current(GetEngine())) {
        if (const UdpTransport* transport = runtime->GetTransport()) {
            where = transport->connectionData.address + ":" + std::to_string(transport->connectionData.port);
        }
    }
    if (Label* text = m_Text.Get()) TranslatedText::Set(*text, kConnectingText, {where});
    if (SceneObject* panel = m_Panel.Get()) panel->SetActive(true);
}

void JoinProgress::End() {
    m_Active = false;
    if (SceneObject* panel = m_Panel.Get()) panel->SetActive(false);
    for (const Ref<SceneObject>& hidden : m_Hidden) {
        if (SceneObject* panel = hidden.Get()) panel->SetActive(true);
    }
    m_Hidden.clear();
    // Comes last, so listeners find the panels restored and Connecting() false.
    onGaveUp.Invoke();
}

void JoinProgress::Cancel() {
    NetworkRuntime* runtime = NetworkRuntime::Current(GetEngine());
    if (!Joining(runtime)) return;
    GetEngine().GetLog().Info("Join cancelled");
    runtime->Shutdown();
    if (m_Active) {
        End();
    } else {
        // Cancelled before OnFrame noticed the attempt: no panel was swapped, so only the
        // listeners are told.
        onGaveUp.Invoke();
    }
}

}  // namespace arena
