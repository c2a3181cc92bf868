/*
 * Answers a component's questions about the network from two sources: the engine's current
 * NetworkRuntime and the ReplicatedObject beside it. Where the source is missing, the answers fall
 * back to false or to an id of 0, so they can be asked without a network. Values are registered
 * through AddReplicatedValue, and their place in m_Values then serves to publish a single change
 * and to write and read the whole state.
 */
#include "platform/net/net_component.h"

#include "platform/core/scene_object.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"
#include "platform/net/replicated_value.h"

namespace arena {

NetworkRuntime* NetComponent::Runtime() const { return NetworkRuntime::Current(GetEngine()); }

ReplicatedObject* NetComponent::Replicated() const {
    // Looked up on first use. A miss is not remembered, so a later call looks again and can find a
    // ReplicatedObject added since.
    if (m_Replicated == nullptr) m_Replicated = Object().GetComponent<ReplicatedObject>();
    return m_Replicated;
}

void NetComponent::BindToObject(ReplicatedObject& object, std::uint16_t netIndex) {
    m_Replicated = &object;
    m_NetIndex = netIndex;
}

bool NetComponent::IsServer() const {
    const NetworkRuntime* runtime = Runtime();
    return runtime != nullptr && runtime->IsServer();
}

bool NetComponent::IsClient() const {
    const NetworkRuntime* runtime = Runtime();
    return runtime != nullptr && runtime->IsClient();
}

bool NetComponent::IsHost() const {
    const NetworkRuntime* runtime = Runtime();
    return runtime != nullptr && runtime->IsHost();
}

bool NetComponent::IsOwner() const {
    const ReplicatedObject* replicated = Replicated();
    return replicated != nullptr && replicated->IsOwner();
}

bool NetComponent::SpawnedWithScene() const {
    const NetworkRuntime* runtime = Runtime();
    return runtime != nullptr && runtime->SpawningWithScene();
}

bool NetComponent::IsSpawned() const {
    const ReplicatedObject* replicated = Replicated();
    return replicated != nullptr && replicated->IsSpawned();
}

ClientId NetComponent::OwnerClientId() const {
    const ReplicatedObject* replicated = Replicated();
    return replicated != nullptr ? replicated->OwnerClientId() : kServerClientId;
}

arena::NetworkObjectId NetComponent::NetworkObjectId() const {
    const ReplicatedObject* replicated = Replicated();
    return replicated != nullptr ? replicated->NetworkObjectId() : kNoNetworkObject;
}

ReplicatedValueBase* NetComponent::ReplicatedValueAt(std::uint16_t index) const {
    return index < m_Values.size() ? m_Values[index] : nullptr;
}

// The returned index goes out with the updates of the value, so peers have to add the same values
// in the same order. Just the address is kept: the value must outlive its use here.
std::uint16_t NetComponent::AddReplicatedValue(ReplicatedValueBase& value) {
    m_Values.push_back(&value);
    return static_cast<std::uint16_t>(m_Values.size() - 1);
}

void NetComponent::PublishValue(std::uint16_t valueIndex) const {
    NetworkRuntime* runtime = Runtime();
    const ReplicatedObject* replicated = Replicated();
    // Changes made before the object is spawned are not sent.
    if (runtime == nullptr || replicated == nullptr || !replicated->IsSpawned()) return;
    PayloadWriter value;
    m_Values[valueIndex]->WriteValue(value);
    runtime->SendValue(*replicated, m_NetIndex, valueIndex, value.Bytes());
}

void NetComponent::WriteState(PayloadWriter& writer) const {
    // Neither index nor length goes between the values, so ReadState has to take them in this same
    // order.
    for (const ReplicatedValueBase* value : m_Values) value->WriteValue(writer);
    WriteExtraState(writer);
}

void NetComponent::NotifyValuesFromSpawn() {
    // Runs over a copy of the list, since a notification may add a value and move the original's
    // elements.
    for (ReplicatedValueBase* value : std::vector<ReplicatedValueBase*>(m_Values)) value->NotifyIfNotDefault();
}

bool NetComponent::ReadState(PayloadReader& reader) {
    for (ReplicatedValueBase* value : m_Values) {
        if (!value->ReadValue(reader, false, false)) return false;
    }
    // Bytes left over are a mismatch too, even when each value could be read.
    return ReadExtraState(reader) && reader.AtEnd();
}

void NetComponent::SendServerRpcPayload(std::uint32_t messageId, std::type_index signature,
                                        const std::vector<std::uint8_t>& payload) const {
    if (NetworkRuntime* runtime = Runtime()) runtime->SendServerRpc(*this, messageId, signature, payload);
}

void NetComponent::SendClientRpcPayload(std::uint32_t messageId, std::type_index signature,
                                        const std::vector<std::uint8_t>& payload,
                                        const ClientRpcParams& params) const {
    if (NetworkRuntime* runtime = Runtime()) runtime->SendClientRpc(*this, messageId, signature, payload, params);
}

}  // namespace arena
