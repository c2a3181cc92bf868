#include "player/player_follow.h"

#include <algorithm>

#include <glm/glm.hpp>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"

namespace arena {

void PlayerFollow::OnStart() {
    GetTransform().SetEulerAngles(glm::vec3(kPitchDegrees, 0.0f, 0.0f));
    NetworkRuntime* runtime = NetworkRuntime::Current(GetEngine());
    const NetworkClient* local = runtime != nullptr ? runtime->LocalClient() : nullptr;
    ReplicatedObject* character = local != nullptr ? local->playerObject.Get() : nullptr;
    if (character == nullptr) return;
    SceneObject& object = character->Object();
    _Player = object.RefTo(&object.transform);
}

void PlayerFollow::OnPresent() {
    const Transform* player = _Player.Get();
    if (player == nullptr) return;
    const glm::vec3 target = player->PresentedPosition() + glm::vec3(0.0f, kHeight, -kBehind);
    const float t = std::clamp(_Speed * GetEngine().GetTime().deltaTime, 0.0f, 1.0f);
    Transform& camera = GetTransform();
    const glm::vec3 position = camera.Position();
    camera.SetPosition(position + (target - position) * t);
}

}  // namespace arena
