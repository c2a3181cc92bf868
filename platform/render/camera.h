#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/core/component.h"

namespace arena {

struct Screen;

// A perspective camera looking along its object's forward (+z) direction.
class Camera : public Component {
public:
    static constexpr const char* kMainCameraTag = "MainCamera";

    // Vertical, degrees, on screens at least as wide as the reference aspect; on narrower ones
    // the vertical angle opens so that the horizontal one stays the reference's.
    float fieldOfView = 60.0f;
    static constexpr float kReferenceAspect = 16.0f / 9.0f;
    // On a screen narrower than the reference, the opened vertical angle shows mostly what lies
    // above and below the view's centre; the picture moves up by this share of the screen's
    // height times how much narrower the screen is (1 - aspect / reference), as a shifted lens
    // does, so more of it shows what lies below. Widths and the horizontal view stay as they are.
    float narrowLift = 0.0f;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};

    // The active camera tagged "MainCamera", else the first active camera; null when none.
    static Camera* Main(Engine& engine);

    glm::mat4 ViewMatrix() const;
    // The one projection for drawing and for placing things on the screen.
    glm::mat4 ProjectionMatrix(float aspect) const;
    // The vertical field of view, in degrees, on a screen of this aspect.
    float VerticalFieldOfView(float aspect) const;

    // Pixels from the left and from the bottom of the screen; z is the distance in front of
    // the camera (negative behind it).
    glm::vec3 WorldToScreenPoint(const glm::vec3& world, const Screen& screen) const;
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
};

}  // namespace arena
