/*
 * Drives the character from the joystick in fixed steps and keeps the recent positions that the
 * server measures client requests against. On the owner's copy a step reads the stick, turns the
 * character toward it at a limited rate and then moves it along its facing. Run animation changes
 * go through RunServerRpc, and Speed takes back a prize's boost after a wait.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"
#include "platform/net/network_animator_link.h"
#include "platform/physics/character_controller.h"
#include "platform/render/animator.h"
#include "platform/ui/joystick.h"
#include "player/player_calls.h"
#include "player/player_move.h"
#include "rules/game_names.h"

namespace arena {

namespace {
const glm::vec3 kWorldUp(0.0f, 1.0f, 0.0f);

// Turns current toward target by at most maxRadians, keeping current's length. A target of no
// length leaves current as it is.
glm::vec3 RotateTowards(const glm::vec3& current, const glm::vec3& target, float maxRadians) {
    const float currentLength = glm::length(current);
    const float targetLength = glm::length(target);
    if (currentLength < 1e-6f || targetLength < 1e-6f) return current;
    const glm::vec3 from = current / currentLength;
    const glm::vec3 to = target / targetLength;
    // Rounding can push the dot product of unit vectors just past 1, where acos gives NaN.
    const float angle = std::acos(std::clamp(glm::dot(from, to), -1.0f, 1.0f));
    // With 10 degrees allowed, a 90 degree gap turns by 10, while a 5 degree gap lands exactly on
    // the target and never overshoots.
    if (angle <= maxRadians) return to * currentLength;
    glm::vec3 axis = glm::cross(from, to);
    if (glm::length(axis) < 1e-6f) {
        // Opposite directions: any perpendicular axis will do; prefer turning about up.
        axis = std::abs(glm::dot(from, kWorldUp)) < 0.99f ? kWorldUp : glm::vec3(1.0f, 0.0f, 0.0f);
    }
    return glm::angleAxis(maxRadians, glm::normalize(axis)) * current;
}

}  // namespace

void PlayerMove::OnFixedStep() {
    // Comes before the early return, so the server also records characters owned by clients, and
    // goes on after game over.
    if (IsServer()) RecordPath();
    if (_isGameOver || !OwnsThisCopy()) return;
    Move();
}

void PlayerMove::Move() {
    Joystick* stick = joystick.Get();
    CharacterController* controller = m_CharacterController.Get();
    if (stick == nullptr || controller == nullptr) return;
    m_V = stick->Vertical();
    m_H = stick->Horizontal();
    const Animator* pose = animator.Get();
    // A run request goes out only when stick and animator flag disagree, and repeats each step
    // until the flag follows.
    const bool running = pose != nullptr && pose->GetBool(animations::kIsRun);
    SoundSource* footsteps = moveAudio.Get();
    if (m_V == 0.0f && m_H == 0.0f) {
        if (footsteps != nullptr && footsteps->IsPlaying()) footsteps->Stop();
        if (running) SendServerRpc(player_calls::kRunServerRpc, false);
        return;
    }
    if (footsteps != nullptr && !footsteps->IsPlaying()) footsteps->Play();
    const glm::vec3 stickDirection(m_H, 0.0f, m_V);
    const float stickLength = glm::length(stickDirection);
    _movement = stickLength > 0.00001f ? stickDirection / stickLength : glm::vec3(0.0f);

    const float step = GetEngine().GetTime().fixedDeltaTime;
    Transform& transform = GetTransform();
    const glm::vec3 facing = RotateTowards(transform.Forward(), _movement, kTurnRate * step);
    const glm::vec3 flat(facing.x, 0.0f, facing.z);
    // A vector with no horizontal part has no heading to normalize, so the old rotation stays.
    if (glm::length(flat) > 1e-6f) {
        _rotation = glm::quatLookAtLH(glm::normalize(flat), kWorldUp);
        transform.SetRotation(_rotation);
    }
    if (!running) SendServerRpc(player_calls::kRunServerRpc, true);
    // Stick deflection scales the speed: (0.3, 0.4) has length 0.5 and gives half of m_MoveSpeed.
    _speed = std::sqrt(m_H * m_H + m_V * m_V) * m_MoveSpeed;
    if (IsDeath) _speed *= 0.5f;
    // Follows the facing just set, not the stick, so a sharp turn becomes an arc.
    controller->MoveWithGravity(transform.Forward() * step * _speed);
}

void PlayerMove::RecordPath() {
    const glm::vec3 at = GetTransform().Position();
    // After a jump the old places no longer count as near. The negated test also clears the path
    // when the distance is NaN.
    if (!m_RecentPath.empty() && !(glm::distance(at, m_RecentPath.back()) <= kPathJump)) m_RecentPath.clear();
    m_RecentPath.push_back(at);
    if (m_RecentPath.size() > kPathSteps) m_RecentPath.pop_front();
}

float PlayerMove::DistanceFromPath(const glm::vec3& point) const {
    // Starting from the present position gives an answer even while the path is empty.
    float nearest = glm::distance(point, GetTransform().Position());
    for (const glm::vec3& at : m_RecentPath) nearest = std::min(nearest, glm::distance(point, at));
    // Written so that a point that is not a number lies out of every reach.
    return std::isfinite(nearest) ? nearest : std::numeric_limits<float>::infinity();
}

void PlayerMove::RunServerRpc(bool isRun) {
    if (NetworkAnimatorLink* link = m_AnimatorLink.Get()) {
        link->SetBool(animations::kIsRun, isRun);
    } else if (Animator* pose = animator.Get()) {
        pose->SetBool(animations::kIsRun, isRun);
    }
}

// Subtracts its own share instead of restoring a saved speed, so boosts may overlap: 5 raised
// twice by 2 goes from 9 to 7 to 5.
Routine PlayerMove::Speed(float speed) {
    co_await WaitSeconds{kBoostSeconds};
    m_MoveSpeed -= speed;
}

}  // namespace arena
