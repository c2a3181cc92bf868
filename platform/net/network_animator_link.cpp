/*
 * Carries an animator's bool parameters and played states from the server to the clients. SetBool
 * and Play act on the local copy first and then, on the server of a spawned object, send a client
 * call whose handler runs the same ApplyBool or ApplyPlay on the receiving copy. Bools are also
 * remembered in m_Bools, which travels whole as extra state and is replayed into the callback at
 * spawn. Played states are not remembered.
 */
#include "platform/net/network_animator_link.h"

#include "platform/core/engine.h"
#include "platform/core/template.h"
#include "platform/net/fixed_text32.h"
#include "platform/net/network_runtime.h"
#include "platform/net/remote_call_table.h"

namespace arena {

const std::uint32_t NetworkAnimatorLink::kSetBoolMessageId = Template::IdOf("NetworkAnimatorLink.SetBool");
const std::uint32_t NetworkAnimatorLink::kPlayMessageId = Template::IdOf("NetworkAnimatorLink.Play");

void NetworkAnimatorLink::OnCreate() {
    RemoteCallTable& calls = GetEngine().PerEngine<RemoteCallTable>();
    // The table is shared by the whole engine while OnCreate runs per link, so just the first link
    // registers. Both calls are registered together, so finding one id stands for both.
    if (!calls.Contains(kSetBoolMessageId)) {
        // Names travel as short texts: a byte of length and the UTF-8 bytes. The engine's own
        // calls take the short codes below 16.
        calls.RegisterClientRpc<NetworkAnimatorLink, FixedText32, bool>(
            RemoteCallId{kSetBoolMessageId, "NetworkAnimatorLink.SetBool", 1},
            [](NetworkAnimatorLink& self, const FixedText32& parameter, bool value) {
                self.ApplyBool(parameter.ToString(), value);
            });
        calls.RegisterClientRpc<NetworkAnimatorLink, FixedText32>(
            RemoteCallId{kPlayMessageId, "NetworkAnimatorLink.Play", 2},
            [](NetworkAnimatorLink& self, const FixedText32& state) { self.ApplyPlay(state.ToString()); });
    }
}

void NetworkAnimatorLink::OnNetSpawn() {
    // A client's copy takes the server's parameters from the spawn; hand them to its animator.
    if (IsServer() || !setBool) return;
    for (const auto& [parameter, value] : m_Bools) setBool(parameter, value);
}

ClientRpcParams NetworkAnimatorLink::RemoteClients() const {
    ClientRpcParams params;
    // Engaged even if it stays empty: a host playing alone passes an empty target list, not an
    // unset one.
    params.targetClientIds.emplace();
    const NetworkRuntime* runtime = Runtime();
    for (const ClientId client : runtime->ConnectedClientIds()) {
        // A host's own client shares the copy that SetBool or Play has just changed, so sending to
        // it would apply the change twice. A host with id 0 and clients 1 and 2 yields {1, 2}.
        if (!(runtime->IsHost() && client == runtime->LocalClientId())) params.targetClientIds->push_back(client);
    }
    return params;
}

void NetworkAnimatorLink::SetBool(const std::string& parameter, bool value) {
    const auto known = m_Bools.find(parameter);
    // A parameter never set is not the same as one set to false: the first SetBool(name, false) is
    // stored and sent, although GetBool already answered false.
    if (known != m_Bools.end() && known->second == value) return;
    ApplyBool(parameter, value);
    if (IsServer() && IsSpawned()) SendClientRpcTo(kSetBoolMessageId, RemoteClients(), FixedText32(parameter), value);
}

void NetworkAnimatorLink::Play(const std::string& state) {
    ApplyPlay(state);
    if (IsServer() && IsSpawned()) SendClientRpcTo(kPlayMessageId, RemoteClients(), FixedText32(state));
}

bool NetworkAnimatorLink::GetBool(const std::string& parameter) const {
    const auto found = m_Bools.find(parameter);
    return found != m_Bools.end() && found->second;
}

void NetworkAnimatorLink::ApplyBool(const std::string& parameter, bool value) {
    // Stored even with no callback filled in, so the value still reaches GetBool and the extra
    // state.
    m_Bools[parameter] = value;
    if (setBool) setBool(parameter, value);
}

void NetworkAnimatorLink::ApplyPlay(const std::string& state) {
    if (play) play(state);
}

void NetworkAnimatorLink::WriteExtraState(PayloadWriter& writer) const {
    writer.WriteUInt16(static_cast<std::uint16_t>(m_Bools.size()));
    for (const auto& [parameter, value] : m_Bools) {
        writer.WriteName(parameter);
        writer.WriteBool(value);
    }
}

bool NetworkAnimatorLink::ReadExtraState(PayloadReader& reader) {
    std::uint16_t count = 0;
    if (!reader.ReadUInt16(count)) return false;
    // Each entry takes at least three bytes (empty name length and the bool).
    if (static_cast<std::size_t>(count) * 3 > reader.Remaining()) return reader.Fail();
    // Filled apart from m_Bools, so a payload that breaks off halfway leaves the old parameters
    // untouched. A name that comes twice keeps its last value.
    std::map<std::string, bool> received;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::string parameter;
        bool value = false;
        if (!reader.ReadName(parameter) || !reader.ReadBool(value)) return false;
        received[parameter] = value;
    }
    m_Bools = std::move(received);
    return true;
}

}  // namespace arena
