/*
 * Keeps each pose relative to its parent and derives world values by walking up the parent chain
 * on every call, so nothing cached can go stale. World setters run the other way, through the
 * inverse of the parent's world value. Separately, BeginFixedStep and EndFixedStep take snapshots
 * of the local pose around a simulation step, and the Presented methods blend between them for
 * drawing without writing to the simulation pose.
 */
#include "platform/core/transform.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "platform/core/engine.h"
#include "platform/core/euler.h"

namespace arena {

Transform& Transform::Root() {
    Transform* at = this;
    while (at->m_Parent != nullptr) at = at->m_Parent;
    return *at;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_Parent || parent == this) return;
    // The world pose is read while the old parent is still linked; after the switch it would be
    // computed from the new one. Scale is not carried over, so the world size can change.
    const glm::vec3 position = Position();
    const glm::quat rotation = Rotation();
    if (m_Parent != nullptr) m_Parent->DetachChild(this);
    m_Parent = parent;
    ++Object().GetEngine().m_HierarchyVersion;
    ++Object().GetEngine().m_ActivationVersion;
    if (m_Parent != nullptr) m_Parent->m_Children.push_back(this);
    if (worldPositionStays) {
        SetPosition(position);
        SetRotation(rotation);
    }
}

void Transform::DetachChild(Transform* child) { std::erase(m_Children, child); }

glm::mat4 Transform::LocalMatrix() const {
    // Applied right to left: scale, then rotation, then translation, so the position is not
    // affected by the object's own scale or rotation.
    return glm::translate(glm::mat4(1.0f), localPosition) * glm::toMat4(localRotation) *
           glm::scale(glm::mat4(1.0f), localScale);
}

glm::mat4 Transform::LocalToWorld() const {
    const glm::mat4 local = LocalMatrix();
    return m_Parent != nullptr ? m_Parent->LocalToWorld() * local : local;
}

glm::vec3 Transform::Position() const {
    if (m_Parent == nullptr) return localPosition;
    return glm::vec3(m_Parent->LocalToWorld() * glm::vec4(localPosition, 1.0f));
}

void Transform::SetPosition(const glm::vec3& position) {
    if (m_Parent == nullptr) {
        localPosition = position;
    } else {
        // A parent at x 10 with scale 2 turns world x 14 into local x 2. The parent's matrix must
        // be invertible, so no scale in the chain may be zero.
        localPosition = glm::vec3(glm::inverse(m_Parent->LocalToWorld()) * glm::vec4(position, 1.0f));
    }
}

glm::quat Transform::Rotation() const {
    return m_Parent != nullptr ? m_Parent->Rotation() * localRotation : localRotation;
}

void Transform::SetRotation(const glm::quat& rotation) {
    // Normalising stops rounding errors from the parent chain building up in the stored
    // quaternion.
    localRotation = m_Parent != nullptr ? glm::normalize(glm::inverse(m_Parent->Rotation()) * rotation) : rotation;
}

glm::vec3 Transform::EulerAngles() const { return EulerFromQuat(Rotation()); }
void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(QuatFromEuler(degrees)); }
glm::vec3 Transform::LocalEulerAngles() const { return EulerFromQuat(localRotation); }
void Transform::SetLocalEulerAngles(const glm::vec3& degrees) { localRotation = QuatFromEuler(degrees); }

glm::vec3 Transform::LossyScale() const {
    // Multiplies per axis and ignores rotation, so it is exact only while no rotated child sits
    // under a non-uniformly scaled ancestor.
    return m_Parent != nullptr ? m_Parent->LossyScale() * localScale : localScale;
}

glm::vec3 Transform::Forward() const { return Rotation() * glm::vec3(0.0f, 0.0f, 1.0f); }
glm::vec3 Transform::Right() const { return Rotation() * glm::vec3(1.0f, 0.0f, 0.0f); }
glm::vec3 Transform::Up() const { return Rotation() * glm::vec3(0.0f, 1.0f, 0.0f); }

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
    return glm::vec3(LocalToWorld() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(glm::inverse(LocalToWorld()) * glm::vec4(world, 1.0f));
}

void Transform::LookAt(const glm::vec3& worldTarget) {
    const glm::vec3 direction = worldTarget - Position();
    // A target at the object's own position gives no direction, and normalising it would divide by
    // zero; the rotation stays.
    if (glm::length(direction) < 1e-6f) return;
    const glm::vec3 forward = glm::normalize(direction);
    // quatLookAtLH builds a rotation whose +z looks along the direction, matching our axes.
    glm::vec3 up(0.0f, 1.0f, 0.0f);
    // Looking almost straight up or down leaves no usable cross product with the y axis, so z
    // serves as up instead.
    if (std::abs(glm::dot(forward, up)) > 0.9999f) up = glm::vec3(0.0f, 0.0f, 1.0f);
    SetRotation(glm::quatLookAtLH(forward, up));
}

void Transform::Teleport(const glm::vec3& position, const glm::quat& rotation) {
    SetPosition(position);
    SetRotation(rotation);
    MarkJump();
}

void Transform::MarkJump() {
    // Without a step pose AtLastFixedStepPose is false, so the current pose is drawn unblended
    // until EndFixedStep sets the flag again.
    m_HasStepPose = false;
    ++m_JumpCount;
}

void Transform::BeginFixedStep(unsigned long long step) {
    m_StepStart = {localPosition, localRotation, localScale};
    m_StepStartIndex = step;
}

void Transform::EndFixedStep(unsigned long long step) {
    // Made during the step: it has no earlier pose to come from.
    if (m_StepStartIndex != step) m_StepStart = {localPosition, localRotation, localScale};
    m_StepEnd = {localPosition, localRotation, localScale};
    m_HasStepPose = true;
}

bool Transform::AtLastFixedStepPose() const {
    // The comparison is exact on purpose: any change since the step, however small, turns blending
    // off.
    return m_HasStepPose && localPosition == m_StepEnd.position && localRotation == m_StepEnd.rotation &&
           localScale == m_StepEnd.scale;
}

bool Transform::MovedByLastFixedStep() const { return AtLastFixedStepPose() && !(m_StepStart == m_StepEnd); }

glm::mat4 Transform::PresentedLocalMatrix() const {
    if (!MovedByLastFixedStep()) return LocalMatrix();
    // With x going from 0 to 2 in the step and a fraction of 0.25, x is drawn at 0.5.
    const float blend = Object().GetEngine().GetTime().fixedStepFraction;
    const glm::vec3 position = glm::mix(m_StepStart.position, m_StepEnd.position, blend);
    const glm::quat rotation = glm::slerp(m_StepStart.rotation, m_StepEnd.rotation, blend);
    const glm::vec3 scale = glm::mix(m_StepStart.scale, m_StepEnd.scale, blend);
    return glm::translate(glm::mat4(1.0f), position) * glm::toMat4(rotation) * glm::scale(glm::mat4(1.0f), scale);
}

glm::mat4 Transform::PresentedLocalToWorld() const {
    const glm::mat4 local = PresentedLocalMatrix();
    // Every ancestor blends by its own snapshots, so a still child of a moving parent is drawn
    // moving with it.
    return m_Parent != nullptr ? m_Parent->PresentedLocalToWorld() * local : local;
}

glm::vec3 Transform::PresentedPosition() const { return glm::vec3(PresentedLocalToWorld()[3]); }

}  // namespace arena
