/*
 * Moves an enemy on the server, one fixed step at a time. An enemy outside the arena is removed
 * first; one that was hit turns toward the shooter for a while; otherwise it wanders, pushed along
 * its heading by forces. TakeDamage starts the turning by setting m_IsTurnPalyer and
 * m_TurnPlayerDir.
 */
#include "enemies/enemy.h"

#include <glm/gtc/quaternion.hpp>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/rigid_body.h"
#include "rules/game_names.h"
#include "world/out_of_arena_remover.h"

namespace arena {

namespace {
const glm::vec3 kWorldUp(0.0f, 1.0f, 0.0f);
}  // namespace

void Enemy::OnFixedStep() {
    if (!IsServer() || m_Death) return;
    if (OutOfArenaRemover::IsOutside(GetTransform().Position())) {
        LeaveArena();
        return;
    }
    const float step = GetEngine().GetTime().fixedDeltaTime;
    if (!m_IsTurnPalyer) {
        Wander(step);
        return;
    }
    // A further hit during the turn changes the direction but does not restart this timer.
    if (m_LookPlayerTime > 0.0f) {
        m_LookPlayerTime -= step;
        const float length = glm::length(m_TurnPlayerDir);
        // A shooter standing exactly on the enemy gives no direction to look along.
        if (length > 1e-6f) {
            Transform& transform = GetTransform();
            const glm::quat target = glm::quatLookAtLH(m_TurnPlayerDir / length, kWorldUp);
            // Covers a fixed fraction of the remaining angle each step, so the turn starts fast
            // and eases out.
            transform.SetRotation(glm::slerp(transform.Rotation(), target, kTurnFraction));
        }
        return;
    }
    m_IsTurnPalyer = false;
    m_LookPlayerTime = m_LookPlayerCD;
}

// Draws run from 1 to 8: three of them give 180, two give 90, two give -90 and one gives 0, so
// half turns come up most often.
float Enemy::HeadingFor(int draw) {
    if (draw <= 3) return 180.0f;
    if (draw <= 5) return 90.0f;
    if (draw <= 7) return -90.0f;
    return 0.0f;
}

void Enemy::Wander(float stepSeconds) {
    Transform& transform = GetTransform();
    if (_MoveTime > 0.0f) {
        _MoveTime -= stepSeconds;
    } else {
        _MoveTime = _MoveCd;
        glm::vec3 euler = transform.EulerAngles();
        // The heading is absolute in the world, not relative to the present one, so a draw can
        // repeat the current heading.
        euler.y = HeadingFor(GetEngine().GetRandom().Range(1, 9));
        transform.SetEulerAngles(euler);
    }
    RigidBody* body = _Rigidbody.Get();
    // The limit works by withholding the push: a faster body is not braked here, it only gets no
    // more force until it has slowed down.
    if (body == nullptr || glm::length(body->Velocity()) > m_MaxMoveSpeed) return;
    const glm::vec3 forward = transform.Forward();
    const float length = glm::length(forward);
    const glm::vec3 direction = length > 0.00001f ? forward / length : glm::vec3(0.0f);
    body->ApplyForce(direction * m_MoveFore);
}

void Enemy::OnCollisionContact(const Collision& collision) {
    if (!IsServer() || m_Death || collision.collider == nullptr) return;
    SceneObject& other = collision.collider->Object();
    if (!other.CompareTag(tags::kBox1)) return;
    if (RigidBody* body = other.GetComponent<RigidBody>()) {
        body->SetVelocity(GetTransform().Forward() * m_MoveFore * kBoxNudgeFactor);
    }
}

}  // namespace arena
