/*
 * Keeps the camera gliding after the local player's character and shakes it when that character
 * loses health. OnStart sets the pitch and looks the character up once; each OnPresent then starts
 * from the unshaken position, closes part of the gap and lays a fresh shake on top.
 */
#include "player/player_follow.h"

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"
#include "player/player_move.h"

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
    const FrameTime& time = GetEngine().GetTime();
    const glm::vec3 target = player->PresentedPosition() + glm::vec3(0.0f, kHeight, -kBehind);
    // At a speed of 10, a frame of 0.02 s closes 0.2 of the gap; from 0.1 s on the clamp closes it
    // whole instead of overshooting.
    const float t = std::clamp(_Speed * time.deltaTime, 0.0f, 1.0f);
    Transform& camera = GetTransform();
    const glm::vec3 position = camera.Position() - m_ShakeOffset;
    const glm::vec3 steady = position + (target - position) * t;

    if (const PlayerMove* move = player->Object().GetComponent<PlayerMove>()) {
        const std::int32_t health = move->Health.Value();
        // The first reading only sets the baseline; later a drop restarts the full shake, and a
        // rise does nothing.
        if (m_Watching && health < m_LastHealth) m_ShakeLeft = kShakeSeconds;
        m_LastHealth = health;
        m_Watching = true;
    }
    m_ShakeLeft = std::max(0.0f, m_ShakeLeft - time.deltaTime);
    // Fades in a straight line: with 0.15 s left the strength is 0.15 units.
    const float strength = kShakeDistance * m_ShakeLeft / kShakeSeconds;
    // Two unrelated quick wobbles, so the shake has no visible rhythm.
    const auto phase = static_cast<float>(time.time);
    m_ShakeOffset = strength * glm::vec3(std::sin(phase * 57.0f), std::sin(phase * 43.0f + 1.7f), 0.0f);
    camera.SetPosition(steady + m_ShakeOffset);
}

}  // namespace arena
