#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/template.h"
#include "platform/net/net_ids.h"

namespace arena {

class NetComponent;

// The network handle of a scene object: its network object id, its owner, and whether it is
// spawned. Only the server spawns and despawns; clients get their copies from it.
class ReplicatedObject : public Component {
public:
    // Run-time objects spawned with this flag are destroyed when the active scene is
    // replaced; without it they survive scene loads. Scene-placed objects go with their scene.
    bool destroyWithScene = false;

    arena::NetworkObjectId NetworkObjectId() const { return m_NetworkObjectId; }
    ClientId OwnerClientId() const { return m_OwnerClientId; }
    bool IsSpawned() const { return m_Spawned; }
    bool IsPlayerObject() const { return m_PlayerObject; }
    bool IsOwner() const;
    // Placed by a scene builder: matched on every peer by SceneKey instead of being created.
    bool IsSceneObject() const { return m_SceneKey != 0; }
    std::uint64_t SceneKey() const { return m_SceneKey; }
    // The template the object was made from, taken from its "<template>(Clone)" name.
    TemplateId SourceTemplate() const { return m_SourceTemplate; }
    void SetSourceTemplate(TemplateId id) { m_SourceTemplate = id; }
    // The local scale the object had when its components were created: for a template's
    // instance, the scale the template gives it, on every peer alike.
    const glm::vec3& BuiltScale() const { return m_BuiltScale; }

    // Server only. Owned by the server.
    void Spawn(bool withDestroyWithScene = false);
    void SpawnWithOwnership(ClientId owner, bool withDestroyWithScene = false);
    void SpawnAsPlayerObject(ClientId owner, bool withDestroyWithScene = false);
    // Server only. With destroy the object is destroyed on every peer (or handed to its
    // template's handler); without it the server keeps its object and clients drop theirs.
    void Despawn(bool destroy = true);

    // The networked components of the object, in component order (fixed at spawn).
    const std::vector<NetComponent*>& NetComponents() const { return m_NetComponents; }

    // The runtime's side of a spawn: the id and owner the server gave the object (on a client,
    // from the server's record), and the end of the spawn. The game spawns and despawns with
    // the calls above.
    void MarkSpawned(arena::NetworkObjectId id, ClientId owner, bool playerObject);
    void MarkDespawned() { m_Spawned = false; }
    // Fixes the networked components and their order, at spawn.
    void CollectNetComponents();

    void OnCreate() override;
    void OnDestroyed() override;

    static std::uint64_t MakeSceneKey(std::string_view sceneName, int placementIndex);

private:
    arena::NetworkObjectId m_NetworkObjectId = kNoNetworkObject;
    ClientId m_OwnerClientId = kServerClientId;
    bool m_Spawned = false;
    bool m_PlayerObject = false;
    std::uint64_t m_SceneKey = 0;
    TemplateId m_SourceTemplate = 0;
    glm::vec3 m_BuiltScale{1.0f};
    std::vector<NetComponent*> m_NetComponents;
};

}  // namespace arena
