#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/core/component.h"
#include "platform/net/client_rpc_params.h"
#include "platform/net/net_ids.h"
#include "platform/net/payload_reader.h"
#include "platform/net/payload_writer.h"

namespace arena {

class NetworkRuntime;
class ReplicatedObject;
class ReplicatedValueBase;

// A component of a replicated object: told when its object is spawned on and despawned from
// the network, and able to send remote calls and own replicated values.
class NetComponent : public Component {
public:
    virtual void OnNetSpawn() {}
    virtual void OnNetDespawn() {}

    bool IsServer() const;
    bool IsClient() const;
    bool IsHost() const;
    bool IsOwner() const;
    bool IsSpawned() const;
    ClientId OwnerClientId() const;
    arena::NetworkObjectId NetworkObjectId() const;
    ReplicatedObject* Replicated() const;
    NetworkRuntime* Runtime() const;
    // In OnNetSpawn on a client: the copy came with a scene load, as what a late joiner finds
    // already there, and not as an object the server has just spawned.
    bool SpawnedWithScene() const;

    // A server call: sent to the server by the owner (when the call requires ownership); run
    // locally on a host; without effect on a dedicated server.
    template <class... Args>
    void SendServerRpc(std::uint32_t messageId, const Args&... args) const {
        PayloadWriter writer;
        (writer.Write(args), ...);
        SendServerRpcPayload(messageId, typeid(std::tuple<std::decay_t<Args>...>), writer.Bytes());
    }
    // A client call to every connected client; only the server sends it.
    template <class... Args>
    void SendClientRpc(std::uint32_t messageId, const Args&... args) const {
        SendClientRpcTo(messageId, ClientRpcParams{}, args...);
    }
    template <class... Args>
    void SendClientRpcTo(std::uint32_t messageId, const ClientRpcParams& params, const Args&... args) const {
        PayloadWriter writer;
        (writer.Write(args), ...);
        SendClientRpcPayload(messageId, typeid(std::tuple<std::decay_t<Args>...>), writer.Bytes(), params);
    }

    // The component's replicated state in one blob: its values in declaration order, then
    // whatever WriteExtraState adds.
    void WriteState(PayloadWriter& writer) const;
    // Applies a blob without change notifications; false (and possibly a partial apply, on a
    // copy not yet spawned) when the blob does not match this component.
    bool ReadState(PayloadReader& reader);
    // A copy made from a spawn snapshot, its spawn hooks run: every value that arrived other
    // than its default raises its change notification (default, value), so what a change sets
    // up shows on a late joiner as on a peer that saw the change happen.
    void NotifyValuesFromSpawn();

    // Its replicated values in declaration order; null past the last.
    ReplicatedValueBase* ReplicatedValueAt(std::uint16_t index) const;
    // A replicated value joins its component when it is made, and has the component send it
    // when it changes.
    std::uint16_t AddReplicatedValue(ReplicatedValueBase& value);
    void PublishValue(std::uint16_t valueIndex) const;
    // At spawn the object tells each of its networked components its place among them.
    void BindToObject(ReplicatedObject& object, std::uint16_t netIndex);

protected:
    virtual void WriteExtraState(PayloadWriter& /*writer*/) const {}
    virtual bool ReadExtraState(PayloadReader& /*reader*/) { return true; }

private:
    void SendServerRpcPayload(std::uint32_t messageId, std::type_index signature,
                              const std::vector<std::uint8_t>& payload) const;
    void SendClientRpcPayload(std::uint32_t messageId, std::type_index signature,
                              const std::vector<std::uint8_t>& payload, const ClientRpcParams& params) const;

    std::vector<ReplicatedValueBase*> m_Values;
    // Found once: a component never outlives its object's other components.
    mutable ReplicatedObject* m_Replicated = nullptr;
    // Position among the networked components of its object, fixed at spawn.
    std::uint16_t m_NetIndex = 0;
};

}  // namespace arena
