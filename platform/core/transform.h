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

private:
    friend class SceneObject;
    friend class Engine;
    void DetachChild(Transform* child);

    SceneObject* m_Object;
    Transform* m_Parent = nullptr;
    std::vector<Transform*> m_Children;
};

}  // namespace arena
