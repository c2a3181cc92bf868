#pragma once

#include <vector>

#include "platform/core/ref.h"
#include "platform/physics/collider.h"

namespace arena {

// A kinematic upright capsule moved only by its owner's calls. Moves sweep the capsule through
// the world and slide along what they hit; dynamic bodies block it like walls do (it never
// pushes them). Its capsule is in world units, centred at the object's position plus center
// (rotated with the object); scale does not change it. It touches triggers like a body, and
// dynamic bodies collide with it. Disabled, it is out of the world: it can be placed anywhere
// and moves do nothing.
class CharacterController final : public Collider {
public:
    static constexpr unsigned kHitNone = 0;
    static constexpr unsigned kHitSides = 1;
    static constexpr unsigned kHitAbove = 2;
    static constexpr unsigned kHitBelow = 4;

    float radius = 0.5f;
    float height = 2.0f;       // end to end, caps included
    float stepOffset = 0.3f;   // ledges up to this height are climbed while walking on ground
    float skinWidth = 0.01f;   // gap kept to surfaces

    // Moves by delta; returns the kHit flags of what was touched.
    unsigned MoveBy(const glm::vec3& delta);
    // Walks with the horizontal part of velocity over the current frame's delta time, falling
    // under the world's gravity while not on the ground.
    unsigned MoveWithGravity(const glm::vec3& velocity);
    bool IsGrounded() const { return m_Grounded; }

protected:
    Dimensions ShapeDimensions() const override { return {radius, height, 0.0f, 0.0f}; }
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3& scale) const override;
    float ShapeVolume(const glm::vec3& scale) const override;
    bool TriggerShape() const override { return false; }
    bool JoinsBody() const override { return false; }
    PhysicsProxy::Motion StandaloneMotion() const override { return PhysicsProxy::Motion::Controller; }
    void StandalonePose(glm::vec3& position, glm::quat& rotation) const override;

private:
    // Horizontal slides along walls with their normals flattened; Vertical slides along the
    // full normal (off edges and slopes); Land stops on the first thing below it.
    enum class Pass { Horizontal, Vertical, Land };
    struct Hit {
        bool hit = false;
        float fraction = 1.0f;
        glm::vec3 point{0.0f};
        glm::vec3 normal{0.0f};
        Collider* collider = nullptr;
    };
    struct Touch {
        Ref<Collider> collider;
        std::uint32_t serial;
        glm::vec3 point;
        glm::vec3 normal;
        glm::vec3 direction;
    };

    struct Attempt {
        glm::vec3 position;
        unsigned flags;
        bool blocked;  // the horizontal part hit something
        std::vector<Touch> touches;
    };

    bool CanMove() const;
    unsigned Move(const glm::vec3& delta);
    Hit Sweep(const glm::vec3& from, const glm::vec3& to) const;
    // False when a Land pass met something higher than stepTop.
    bool Slide(Attempt& attempt, const glm::vec3& delta, Pass pass, float stepTop) const;
    // Up by stepOffset, across, and down onto the step; false when there was no step to stand on.
    bool StepMove(Attempt& attempt, const glm::vec3& horizontal, float fall) const;
    void PlainMove(Attempt& attempt, const glm::vec3& horizontal, float fall) const;
    void Report(const std::vector<Touch>& touches, float moveLength);

    bool m_Grounded = false;
    float m_VerticalSpeed = 0.0f;
};

}  // namespace arena
