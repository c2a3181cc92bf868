#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "platform/core/ref.h"
#include "platform/net/net_component.h"

namespace arena {

class Engine;
class RigidBody;
class SceneObject;

// A chip of a box: what players carry, drop and push and projectiles destroy.
class Breakable : public NetComponent {
public:
    static constexpr const char* kNetworkTypeName = "Breakable";

    // Enters the chip's calls into the engine's call table; safe to call again.
    static void RegisterRemoteCalls(Engine& engine);

    // The chip's current owner object: its box, or the player carrying it.
    Ref<SceneObject> _parnet;
    Ref<RigidBody> rg;

    void OnCreate() override;
    void OnNetSpawn() override;

    // Asks the server to set the chip's velocity to dir. Only the chip's owner may ask; a
    // dedicated server asking itself has no effect.
    void PushServerRpc(const glm::vec3& dir);

private:
    void Push(const glm::vec3& dir);
};

}  // namespace arena
