#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/engine_system.h"
#include "platform/physics/contact_tracker.h"
#include "platform/physics/raycast_hit.h"

class btBroadphaseInterface;
class btCollisionDispatcher;
class btCollisionShape;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btSequentialImpulseConstraintSolver;

namespace arena {

class Collider;
class Engine;
class FixedJoint;
class PairFilter;
class RigidBody;

// The engine's 3D physics: a Bullet dynamics world that mirrors the physics components of the
// scene. Each fixed step it brings Bullet up to date with the scene (objects activated,
// deactivated, moved by hand, settings changed), simulates, writes the bodies' poses back and
// then tells components about trigger and collision contacts that began in the step.
//
// A trigger contact needs a trigger on one side and a body or character controller on one
// side; a collision contact needs two solid colliders, one of them on a dynamic body. Both
// objects are told, every started, active and enabled component of each; once an earlier
// handler has destroyed, deactivated or disabled either side, that pair is told no more.
class PhysicsWorld final : public EngineSystem {
public:
    static constexpr std::uint32_t kAllLayers = 0xffffffffu;
    static constexpr float kSleepLinearSpeed = 0.1f;
    static constexpr float kSleepAngularSpeed = 0.1f;

    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;

    void FixedStep(float fixedDeltaTime) override;

    glm::vec3 Gravity() const { return m_Gravity; }
    void SetGravity(const glm::vec3& gravity);

    // Whether objects on the two layers touch at all; every pair does by default.
    void SetLayerCollision(int layerA, int layerB, bool collide);
    bool LayersCollide(int layerA, int layerB) const;

    // Colliders on layers in layerMask that touch or overlap the sphere, each once.
    std::vector<Collider*> SphereOverlap(const glm::vec3& centre, float radius, std::uint32_t layerMask = kAllLayers,
                                         bool includeTriggers = true);
    // The nearest collider on a layer in layerMask along the ray, within maxDistance.
    std::optional<RaycastHit> RayCast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                      std::uint32_t layerMask = kAllLayers, bool includeTriggers = true);

    // Brings Bullet up to date with the scene now; queries otherwise see the world as of the
    // last step (plus any physics component added since).
    void SyncTransforms();

    static int ClampLayer(int layer) { return layer >= 0 && layer < 32 ? layer : 0; }

private:
    friend class CharacterController;
    friend class Collider;
    friend class FixedJoint;
    friend class RigidBody;

    void Register(Collider& collider);
    void Unregister(Collider& collider);
    void Register(RigidBody& body);
    void Unregister(RigidBody& body);
    void Register(FixedJoint& joint);
    void Unregister(FixedJoint& joint);

    void SyncIfChanged();
    // Counts what changes Bullet's world other than a step: objects, constraints and hand-made
    // moves coming and going.
    void NoteWorldChange() { ++m_WorldChanges; }
    // Counts bodies made and destroyed: until one is, a body a joint saw is still there.
    void NoteBodyRegistration() { ++m_BodyRegistrations; }
    // Nothing in Bullet's world that could move is awake.
    bool Settled() const;
    // Controllers do not wake what is near them the way Bullet's kinematic objects do; this
    // wakes what they touch.
    void WakeBodiesTouchingControllers();
    void RemoveJointsOf(const RigidBody& body);
    void Dispatch(const std::vector<ContactTracker::Contact>& contacts);

    btDiscreteDynamicsWorld& Bullet() { return *m_World; }
    btCollisionShape& Placeholder() { return *m_Placeholder; }
    unsigned FilterGeneration() const { return m_FilterGeneration; }
    static int LayerGroup(int layer) { return static_cast<int>(1u << ClampLayer(layer)); }

    Engine& m_Engine;
    std::unique_ptr<PairFilter> m_Filter;
    std::unique_ptr<btDefaultCollisionConfiguration> m_Configuration;
    std::unique_ptr<btCollisionDispatcher> m_Dispatcher;
    std::unique_ptr<btBroadphaseInterface> m_Broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> m_Solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_World;
    std::unique_ptr<btCollisionShape> m_Placeholder;

    glm::vec3 m_Gravity{0.0f, -9.81f, 0.0f};
    std::array<std::uint32_t, 32> m_LayerMasks;
    // Bumped when the layer matrix changes, so that every object re-enters Bullet's pair cache.
    unsigned m_FilterGeneration = 1;
    std::uint32_t m_NextSerial = 0;
    bool m_RegistryChanged = false;
    std::uint64_t m_WorldChanges = 0;
    std::uint64_t m_BodyRegistrations = 0;
    // Set by a step after which everything lay asleep, with the world's change count then: a
    // step from there with no change and nothing woken would move nothing and start no contact.
    bool m_SettledAfterStep = false;
    std::uint64_t m_SettledChanges = 0;
    // Standalone collision objects that are not static (followers, controllers): never asleep.
    int m_MovingStandalone = 0;
    int m_Controllers = 0;  // of those, the character controllers in the world

    std::vector<RigidBody*> m_Bodies;
    std::vector<Collider*> m_Colliders;
    std::vector<FixedJoint*> m_Joints;
    ContactTracker m_Contacts;
};

}  // namespace arena
