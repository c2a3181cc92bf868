#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

namespace arena {

class SceneObject;

// Position, rotation and scale relative to the parent. World values are derived on demand.
// Axes: x right, y up, z forward; an unrotated object faces +z.
class Transform {
public:
    explicit Transform(SceneObject& owner) : m_Object(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale{1.0f};

    SceneObject& Object() const { return *m_Object; }
    Transform* Parent() const { return m_Parent; }
    const std::vector<Transform*>& Children() const { return m_Children; }
    Transform& Root();

    // worldPositionStays keeps the world pose; otherwise the local values are kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);

    glm::vec3 Position() const;
    void SetPosition(const glm::vec3& position);
    glm::quat Rotation() const;
    void SetRotation(const glm::quat& rotation);
    glm::vec3 EulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);
    glm::vec3 LocalEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);
    glm::vec3 LossyScale() const;

    glm::vec3 Forward() const;
    glm::vec3 Right() const;
    glm::vec3 Up() const;

    glm::mat4 LocalMatrix() const;
    glm::mat4 LocalToWorld() const;
    glm::vec3 TransformPoint(const glm::vec3& local) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
    void LookAt(const glm::vec3& worldTarget);

    // A placement that is a jump (spawn, restart, teleport): it is drawn at once, not blended
    // from the pose before, and synchronised copies jump too.
    void Teleport(const glm::vec3& position, const glm::quat& rotation);
    // The pose as it stands is such a jump.
    void MarkJump();
    // Counts the jumps, so what watches the transform can tell one happened.
    unsigned JumpCount() const { return m_JumpCount; }

    // Presentation: what moved in the last fixed step and nothing else since is drawn between
    // its pose before and after that step, by the share of a step that has passed; anything
    // else is drawn where it is. The simulation pose is never touched.
    glm::mat4 PresentedLocalToWorld() const;
    glm::vec3 PresentedPosition() const;
    // True while the pose is the one the last fixed step left (it held at that step's time);
    // never in an engine without presentation, which keeps no fixed-step poses.
    bool AtLastFixedStepPose() const;
    // And that step changed it.
    bool MovedByLastFixedStep() const;

private:
    friend class SceneObject;
    friend class Engine;
    void DetachChild(Transform* child);
    // Called by the engine around each fixed step.
    void BeginFixedStep(unsigned long long step);
    void EndFixedStep(unsigned long long step);
    glm::mat4 PresentedLocalMatrix() const;

    struct LocalPose {
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 scale{1.0f};
        bool operator==(const LocalPose&) const = default;
    };
    LocalPose m_StepStart;
    LocalPose m_StepEnd;
    unsigned long long m_StepStartIndex = 0;
    bool m_HasStepPose = false;
    unsigned m_JumpCount = 0;

    SceneObject* m_Object;
    Transform* m_Parent = nullptr;
    std::vector<Transform*> m_Children;
};

}  // namespace arena
