/*
 * Moves an upright capsule by sweeping it through the Bullet world and sliding along what it
 * meets. MoveBy and MoveWithGravity both end in Move, which tries a plain move and, when that is
 * blocked on the ground, a second one over a step from the same start. Each try fills its own
 * Attempt, so the loser leaves no trace. The touched colliders are reported to the object's
 * components only after the new pose is written.
 */
#include "platform/physics/character_controller.h"

#include <algorithm>

#include <btBulletDynamicsCommon.h>

#include "platform/core/engine.h"
#include "platform/physics/bullet_convert.h"
#include "platform/physics/controller_contact.h"
#include "platform/physics/physics_world.h"

namespace arena {

namespace {
constexpr int kMaxSlides = 4;
constexpr float kTinyMove = 1e-6f;
// Hits at or beyond a right angle to the motion do not block it: this is what lets a capsule
// slide along a wall it rests against and leave a surface it starts inside of.
constexpr float kBlockingFacing = -1e-3f;

// Keeps the nearest hit that blocks the motion. The direction must be a unit vector, or the facing
// threshold loses its meaning.
class SweepCallback final : public btCollisionWorld::ConvexResultCallback {
public:
    SweepCallback(const btCollisionObject* self, const PhysicsWorld& world, int layer, const btVector3& direction)
        : m_Self(self), m_World(world), m_Layer(layer), m_Direction(direction) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object == m_Self) return false;
        // Objects without a proxy are passed through, so Sweep can use the proxy of a hit
        // unchecked.
        const auto* target = static_cast<const PhysicsProxy*>(object->getUserPointer());
        return target != nullptr && target->collides && !target->trigger && m_World.LayersCollide(m_Layer, target->layer);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
        const btVector3 normal = normalInWorldSpace
                                     ? result.m_hitNormalLocal
                                     : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // Returning the unchanged fraction drops this hit yet lets the sweep go on to other
        // surfaces.
        if (normal.dot(m_Direction) >= kBlockingFacing) return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        m_Object = result.m_hitCollisionObject;
        m_Normal = normal;
        m_Point = result.m_hitPointLocal;
        // For a compound shape Bullet puts the child's index here; Sweep passes it on to find
        // which collider was hit.
        m_ChildIndex = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return result.m_hitFraction;
    }

    const btCollisionObject* m_Object = nullptr;
    btVector3 m_Normal{0.0f, 0.0f, 0.0f};
    btVector3 m_Point{0.0f, 0.0f, 0.0f};
    int m_ChildIndex = -1;

private:
    const btCollisionObject* m_Self;
    const PhysicsWorld& m_World;
    int m_Layer;
    btVector3 m_Direction;
};

// The normal points away from the surface, so a floor's points up. The 0.3 limit counts slopes up
// to about 72 degrees as below.
unsigned Classify(const glm::vec3& normal) {
    if (normal.y > 0.3f) return CharacterController::kHitBelow;
    if (normal.y < -0.3f) return CharacterController::kHitAbove;
    return CharacterController::kHitSides;
}
}  // namespace

std::unique_ptr<btCollisionShape> CharacterController::BuildShape(const glm::vec3& /*scale*/) const {
    const float r = std::max(radius, 1e-3f);
    return std::make_unique<btCapsuleShape>(r, std::max(height - 2.0f * r, 0.0f));
}

// A controller never joins a body, so it never weighs into a centre of mass.
float CharacterController::ShapeVolume(const glm::vec3& /*scale*/) const { return 0.0f; }

// Turns center with the object but, unlike the base class, does not scale it, and keeps the
// capsule upright however the object leans.
void CharacterController::StandalonePose(glm::vec3& position, glm::quat& rotation) const {
    const Transform& transform = GetTransform();
    position = transform.Position() + transform.Rotation() * center;
    rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

bool CharacterController::CanMove() const { return World() != nullptr && IsActiveAndEnabled(); }

unsigned CharacterController::MoveBy(const glm::vec3& delta) {
    if (!CanMove()) return kHitNone;
    return Move(delta);
}

// The speed is updated before it is used, and velocity.y is ignored. With gravity -10 and frames
// of 0.02 s, the first frame of a fall asks for -0.004 and the second for -0.008. Clearing the
// speed on the ground makes a walk off a ledge start falling from rest.
unsigned CharacterController::MoveWithGravity(const glm::vec3& velocity) {
    if (!CanMove()) return kHitNone;
    const float dt = GetEngine().GetTime().deltaTime;
    if (m_Grounded) m_VerticalSpeed = 0.0f;
    m_VerticalSpeed += World()->Gravity().y * dt;
    return Move(glm::vec3(velocity.x * dt, m_VerticalSpeed * dt, velocity.z * dt));
}

CharacterController::Hit CharacterController::Sweep(const glm::vec3& from, const glm::vec3& to) const {
    Hit hit;
    const glm::vec3 motion = to - from;
    const float length = glm::length(motion);
    if (length < kTinyMove) return hit;
    PhysicsWorld& world = *World();
    SweepCallback callback(OwnObject(), world, PhysicsWorld::ClampLayer(Object().layer), ToBullet(motion / length));
    const btQuaternion upright = btQuaternion::getIdentity();
    world.Bullet().convexSweepTest(static_cast<const btConvexShape*>(Shape()), btTransform(upright, ToBullet(from)),
                                   btTransform(upright, ToBullet(to)), callback);
    if (callback.m_Object == nullptr) return hit;
    const auto* proxy = static_cast<const PhysicsProxy*>(callback.m_Object->getUserPointer());
    hit.hit = true;
    hit.fraction = callback.m_closestHitFraction;
    hit.point = ToGlm(callback.m_Point);
    hit.normal = glm::normalize(ToGlm(callback.m_Normal));
    hit.collider = proxy->ColliderAt(callback.m_ChildIndex);
    return hit;
}

bool CharacterController::Slide(Attempt& attempt, const glm::vec3& delta, Pass pass, float stepTop) const {
    const glm::vec3 wanted = glm::normalize(delta);
    glm::vec3 remaining = delta;
    for (int i = 0; i < kMaxSlides; ++i) {
        const float length = glm::length(remaining);
        if (length < kTinyMove) break;
        const glm::vec3 direction = remaining / length;
        const Hit hit = Sweep(attempt.position, attempt.position + remaining);
        if (!hit.hit) {
            attempt.position += remaining;
            break;
        }
        // Landing on anything higher than a step above the feet means there was no step.
        if (pass == Pass::Land && hit.point.y > stepTop) return false;
        // Stop short so that skinWidth stays between the capsule and the surface.
        const float facing = std::max(-glm::dot(direction, hit.normal), 0.1f);
        // Head-on with length 1, fraction 0.5 and skin 0.01 this is 0.49. At a slant the gap is
        // measured along the path, so more is held back, ten skins at most. Already inside the
        // skin it is 0, never a step back.
        const float travel = std::max(hit.fraction * length - skinWidth / facing, 0.0f);
        attempt.position += direction * travel;
        // A landing counts as below even on an edge whose normal points sideways.
        attempt.flags |= pass == Pass::Land ? kHitBelow : Classify(hit.normal);
        if (pass == Pass::Horizontal) attempt.blocked = true;
        if (hit.collider != nullptr) {
            const std::uint32_t serial = hit.collider->Serial();
            // A collider met again in a later slide is reported once, with its first point and
            // normal.
            const bool known = std::any_of(attempt.touches.begin(), attempt.touches.end(),
                                           [&](const Touch& t) { return t.serial == serial; });
            if (!known) attempt.touches.push_back({MakeRef(hit.collider), serial, hit.point, hit.normal, wanted});
        }
        // The edge of a step is stood on; sliding off it would undo the climb.
        if (pass == Pass::Land) break;
        glm::vec3 along = hit.normal;
        // Flattening keeps a horizontal pass from gaining or losing height on a slope; a normal
        // with no horizontal part gives nothing to slide along.
        if (pass == Pass::Horizontal) {
            along.y = 0.0f;
            const float flat = glm::length(along);
            if (flat < 1e-4f) break;
            along /= flat;
        }
        glm::vec3 rest = direction * (length - travel);
        // Takes out the part heading into the surface: 0.51 left along x against a wall facing
        // (-0.71, 0, 0.71) becomes about (0.26, 0, 0.26).
        rest -= along * glm::dot(rest, along);
        // Never turn back against the requested motion, which would jitter in corners.
        if (glm::dot(rest, wanted) <= kTinyMove) break;
        remaining = rest;
    }
    return true;
}

bool CharacterController::StepMove(Attempt& attempt, const glm::vec3& horizontal, float fall) const {
    // Height of the feet plus stepOffset, taken before lifting: centre 1.01, height 2 and offset
    // 0.3 give 0.31.
    const float stepTop = attempt.position.y - 0.5f * height + stepOffset;
    const glm::vec3 up(0.0f, stepOffset, 0.0f);
    const Hit ceiling = Sweep(attempt.position, attempt.position + up);
    const float lift = ceiling.hit ? std::max(ceiling.fraction * stepOffset - skinWidth, 0.0f) : stepOffset;
    attempt.position.y += lift;
    Slide(attempt, horizontal, Pass::Horizontal, stepTop);
    // Gives back the lift as well as the fall: a lift of 0.3 and a fall of -0.02 search 0.32 down.
    return Slide(attempt, glm::vec3(0.0f, fall - lift, 0.0f), Pass::Land, stepTop);
}

// Across first, so the drop is tested where the walk ended. Tiny parts are skipped because Slide
// normalises its delta. The stepTop of 0 is not read outside a Land pass.
void CharacterController::PlainMove(Attempt& attempt, const glm::vec3& horizontal, float fall) const {
    if (glm::length(horizontal) > kTinyMove) Slide(attempt, horizontal, Pass::Horizontal, 0.0f);
    if (std::abs(fall) > kTinyMove) Slide(attempt, glm::vec3(0.0f, fall, 0.0f), Pass::Vertical, 0.0f);
}

unsigned CharacterController::Move(const glm::vec3& delta) {
    PhysicsWorld& world = *World();
    world.SyncIfChanged();
    Transform& transform = GetTransform();
    if (Shape() == nullptr) EnsureShape(transform.LossyScale());

    // The same offset as in StandalonePose; it is taken off again below to turn the capsule's
    // centre back into the object's position.
    const glm::vec3 offset = transform.Rotation() * center;
    const glm::vec3 start = transform.Position() + offset;
    const glm::vec3 horizontal(delta.x, 0.0f, delta.z);
    // On the ground, look a little further down so that resting skinWidth above the floor
    // still counts as standing on it.
    float fall = delta.y;
    if (m_Grounded && fall <= 0.0f) fall = std::min(fall, -2.0f * skinWidth);

    Attempt attempt{start, kHitNone, false, {}};
    PlainMove(attempt, horizontal, fall);
    // Blocked while walking on the ground: perhaps by a step low enough to climb.
    if (m_Grounded && stepOffset > 0.0f && attempt.blocked) {
        Attempt step{start, kHitNone, false, {}};
        const auto progress = [&](const Attempt& a) { return glm::dot(a.position - start, horizontal); };
        // The step must get further along the requested direction; a tie keeps the plain move with
        // its flags and touches.
        if (StepMove(step, horizontal, fall) && progress(step) > progress(attempt) + kTinyMove) attempt = std::move(step);
    }

    m_Grounded = (attempt.flags & kHitBelow) != 0;
    transform.SetPosition(attempt.position - offset);
    RefreshStandalonePose();
    // Comes last: a handler may destroy this controller, so only the local attempt is read
    // afterwards.
    Report(attempt.touches, glm::length(delta));
    return attempt.flags;
}

// Tells the components on the controller's own object about each touch. Everything is fetched
// again each round, and components are reached by index, because a handler may destroy either
// collider or grow the list.
void CharacterController::Report(const std::vector<Touch>& touches, float moveLength) {
    const Ref<CharacterController> self = MakeRef(this);
    for (const Touch& touch : touches) {
        for (std::size_t i = 0;; ++i) {
            CharacterController* me = self.Get();
            Collider* other = touch.collider.Get();
            if (me == nullptr) return;
            if (other == nullptr || !other->enabled || !other->Object().ActiveInHierarchy()) break;
            const auto& components = me->Object().Components();
            if (i >= components.size()) break;
            Component& component = *components[i];
            if (!component.HasStarted() || !component.IsActiveAndEnabled()) continue;
            const ControllerContact contact{me, other, touch.point, touch.normal, touch.direction, moveLength};
            component.OnControllerContact(contact);
        }
    }
}

}  // namespace arena
