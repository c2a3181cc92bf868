#include "platform/render/camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/engine.h"
#include "platform/render/screen.h"

namespace arena {

Camera* Camera::Main(Engine& engine) {
    Camera* first = nullptr;
    for (SceneObject* object : engine.Objects()) {
        if (!object->ActiveInHierarchy()) continue;
        auto* camera = object->GetComponent<Camera>();
        if (camera == nullptr || !camera->enabled) continue;
        if (object->CompareTag(kMainCameraTag)) return camera;
        if (first == nullptr) first = camera;
    }
    return first;
}

glm::mat4 Camera::ViewMatrix() const {
    const Transform& transform = GetTransform();
    // The world is left-handed like view space (x right, y up, z forward), so the view matrix
    // is the plain inverse of the camera's pose as drawn, scale left out.
    glm::mat4 pose = transform.PresentedLocalToWorld();
    for (int axis = 0; axis < 3; ++axis) pose[axis] = glm::vec4(glm::normalize(glm::vec3(pose[axis])), 0.0f);
    return glm::inverse(pose);
}

float Camera::VerticalFieldOfView(float aspect) const {
    if (aspect <= 0.0f || aspect >= kReferenceAspect) return fieldOfView;
    const float halfTan = std::tan(0.5f * glm::radians(fieldOfView)) * kReferenceAspect / aspect;
    return glm::degrees(2.0f * std::atan(halfTan));
}

glm::mat4 Camera::ProjectionMatrix(float aspect) const {
    glm::mat4 projection = glm::perspectiveLH_NO(glm::radians(VerticalFieldOfView(aspect)), aspect, nearClip, farClip);
    // Clip y gains this much per unit of depth, which w is: a constant shift of the picture.
    if (aspect > 0.0f && aspect < kReferenceAspect) projection[2][1] = 2.0f * narrowLift * (1.0f - aspect / kReferenceAspect);
    return projection;
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world, const Screen& screen) const {
    const glm::vec4 view = ViewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec4 clip = ProjectionMatrix(screen.Aspect()) * view;
    // A point in the camera's own plane has no projection; keep it finite.
    const float w = std::abs(clip.w) < 1e-6f ? (clip.w < 0.0f ? -1e-6f : 1e-6f) : clip.w;
    const float ndcX = clip.x / w;
    const float ndcY = clip.y / w;
    return glm::vec3((ndcX * 0.5f + 0.5f) * static_cast<float>(screen.width),
                     (ndcY * 0.5f + 0.5f) * static_cast<float>(screen.height), view.z);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    return WorldToScreenPoint(world, Screen::Of(GetEngine()));
}

}  // namespace arena
