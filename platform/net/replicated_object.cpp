/*
 * Holds an object's network state and passes spawn and despawn requests to the engine's current
 * runtime; without a runtime those requests do nothing. OnCreate works out where the object came
 * from, a scene placement or a template. The runtime later fixes the component order and marks the
 * spawn, and is told when the object is destroyed.
 */
#include "platform/net/replicated_object.h"

#include <string_view>

#include "platform/core/engine.h"
#include "platform/net/net_component.h"
#include "platform/net/network_runtime.h"

namespace arena {

namespace {
constexpr std::string_view kCloneSuffix = "(Clone)";
}

// A name hash of 0x12 with placement 4 gives 0x0000001200000005. Peers reach the same key only if
// scene name and placement agree.
std::uint64_t ReplicatedObject::MakeSceneKey(std::string_view sceneName, int placementIndex) {
    // The scene's name hash in the high half, the placement in the low half; +1 keeps 0 free
    // to mean "not a scene object".
    return (static_cast<std::uint64_t>(Template::IdOf(sceneName)) << 32) |
           (static_cast<std::uint32_t>(placementIndex) + 1u);
}

bool ReplicatedObject::IsOwner() const {
    const NetworkRuntime* runtime = NetworkRuntime::Current(GetEngine());
    // The spawned flag is needed because the owner id outlives a despawn.
    return runtime != nullptr && m_Spawned && runtime->LocalClientId() == m_OwnerClientId;
}

void ReplicatedObject::OnCreate() {
    const SceneObject& object = Object();
    m_BuiltScale = object.transform.localScale;
    // A negative placement leaves the key at 0, so the object counts as made at run time.
    if (object.placementIndex >= 0) {
        m_SceneKey = MakeSceneKey(GetEngine().GetScenes().ActiveSceneName(), object.placementIndex);
    }
    const std::string_view name = object.name;
    // "Crate(Clone)" gives the id of "Crate". A template set beforehand is kept, and a name that
    // is nothing but the suffix gives none.
    if (m_SourceTemplate == 0 && name.size() > kCloneSuffix.size() && name.ends_with(kCloneSuffix)) {
        m_SourceTemplate = Template::IdOf(name.substr(0, name.size() - kCloneSuffix.size()));
    }
}

void ReplicatedObject::OnDestroyed() {
    if (NetworkRuntime* runtime = NetworkRuntime::Current(GetEngine())) runtime->OnReplicatedObjectDestroyed(*this);
}

void ReplicatedObject::MarkSpawned(arena::NetworkObjectId id, ClientId owner, bool playerObject) {
    m_NetworkObjectId = id;
    m_OwnerClientId = owner;
    m_PlayerObject = playerObject;
    m_Spawned = true;
}

void ReplicatedObject::CollectNetComponents() {
    m_NetComponents.clear();
    for (const auto& component : Object().Components()) {
        if (auto* net = dynamic_cast<NetComponent*>(component.get())) {
            // The index is the count so far, so the first networked component gets 0 and others on
            // the object use up no number. Peers must hold these components in the same order for
            // an index to mean the same one.
            net->BindToObject(*this, static_cast<std::uint16_t>(m_NetComponents.size()));
            m_NetComponents.push_back(net);
        }
    }
}

void ReplicatedObject::Spawn(bool withDestroyWithScene) { SpawnWithOwnership(kServerClientId, withDestroyWithScene); }

void ReplicatedObject::SpawnWithOwnership(ClientId owner, bool withDestroyWithScene) {
    if (NetworkRuntime* runtime = NetworkRuntime::Current(GetEngine())) {
        runtime->SpawnObject(*this, owner, withDestroyWithScene, false);
    }
}

void ReplicatedObject::SpawnAsPlayerObject(ClientId owner, bool withDestroyWithScene) {
    if (NetworkRuntime* runtime = NetworkRuntime::Current(GetEngine())) {
        runtime->SpawnObject(*this, owner, withDestroyWithScene, true);
    }
}

void ReplicatedObject::Despawn(bool destroy) {
    if (NetworkRuntime* runtime = NetworkRuntime::Current(GetEngine())) runtime->DespawnObject(*this, destroy);
}

}  // namespace arena
