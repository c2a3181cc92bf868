#include "platform/physics/physics_world.h"

#include <algorithm>
#include <unordered_set>

#include <btBulletDynamicsCommon.h>

#include "platform/core/engine.h"
#include "platform/physics/bullet_convert.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/fixed_joint.h"
#include "platform/physics/pair_filter.h"
#include "platform/physics/physics_proxy.h"
#include "platform/physics/rigid_body.h"

namespace arena {

namespace {
bool QueryAccepts(const btBroadphaseProxy* proxy, std::uint32_t layerMask, bool includeTriggers) {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const auto* target = static_cast<const PhysicsProxy*>(object->getUserPointer());
    if (target == nullptr || !target->collides) return false;
    if (!includeTriggers && target->trigger) return false;
    return ((layerMask >> target->layer) & 1u) != 0;
}

class OverlapCallback final : public btCollisionWorld::ContactResultCallback {
public:
    OverlapCallback(const btCollisionObject& probe, std::uint32_t layerMask, bool includeTriggers)
        : m_Probe(probe), m_LayerMask(layerMask), m_IncludeTriggers(includeTriggers) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return QueryAccepts(proxy, m_LayerMask, m_IncludeTriggers);
    }

    btScalar addSingleResult(btManifoldPoint& /*point*/, const btCollisionObjectWrapper* wrap0, int /*part0*/, int index0,
                             const btCollisionObjectWrapper* wrap1, int /*part1*/, int index1) override {
        const bool probeFirst = wrap0->getCollisionObject() == &m_Probe;
        const btCollisionObject* other = probeFirst ? wrap1->getCollisionObject() : wrap0->getCollisionObject();
        const auto* proxy = static_cast<const PhysicsProxy*>(other->getUserPointer());
        Collider* collider = proxy->ColliderAt(probeFirst ? index1 : index0);
        if (collider != nullptr && m_Seen.insert(collider).second) found.push_back(collider);
        return 0.0f;
    }

    std::vector<Collider*> found;

private:
    const btCollisionObject& m_Probe;
    std::uint32_t m_LayerMask;
    bool m_IncludeTriggers;
    std::unordered_set<const Collider*> m_Seen;
};

class RayCallback final : public btCollisionWorld::ClosestRayResultCallback {
public:
    RayCallback(const btVector3& from, const btVector3& to, std::uint32_t layerMask, bool includeTriggers)
        : ClosestRayResultCallback(from, to), m_LayerMask(layerMask), m_IncludeTriggers(includeTriggers) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return QueryAccepts(proxy, m_LayerMask, m_IncludeTriggers);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        childIndex = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }

    int childIndex = -1;

private:
    std::uint32_t m_LayerMask;
    bool m_IncludeTriggers;
};

// Asks for every cache line of an object, without waiting for any.
template <class T>
void PrefetchObject(const T& object) {
    const char* bytes = reinterpret_cast<const char*>(&object);
    for (std::size_t offset = 0; offset < sizeof(T); offset += 64) __builtin_prefetch(bytes + offset);
}

// Still part of the scene as far as contacts go.
bool Present(const Ref<Collider>& collider) {
    const Collider* live = collider.Get();
    return live != nullptr && live->enabled && live->Object().ActiveInHierarchy();
}

// Contacts describe the meeting, so they use the velocities from before the solver acted.
glm::vec3 BodyVelocity(const Collider& collider) {
    const RigidBody* body = collider.AttachedRigidBody();
    return body != nullptr ? body->VelocityBeforeStep() : glm::vec3(0.0f);
}

// Tells every started, active component of receiver's object, for as long as both sides
// stay in the scene; a handler may destroy or deactivate either of them.
template <class Hook>
void Tell(const Ref<Collider>& receiver, const Ref<Collider>& other, const Hook& hook) {
    for (std::size_t i = 0;; ++i) {
        if (!Present(receiver) || !Present(other)) return;
        const auto& components = receiver->Object().Components();
        if (i >= components.size()) return;
        Component& component = *components[i];
        if (component.HasStarted() && component.IsActiveAndEnabled()) hook(component);
    }
}
}  // namespace

namespace {
// Bullet's default pools hold 4096 contacts and pair algorithms, about 4 MiB laid out and
// written up front in every world; a level with sixteen players holds under two hundred contacts
// and some 250 pairs at once, and past the pool Bullet allocates as it goes.
btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo sizes;
    sizes.m_defaultMaxPersistentManifoldPoolSize = 256;
    sizes.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return sizes;
}
}  // namespace

PhysicsWorld::PhysicsWorld(Engine& engine)
    : m_Engine(engine),
      m_Filter(std::make_unique<PairFilter>(*this)),
      m_Configuration(std::make_unique<btDefaultCollisionConfiguration>(PoolSizes())),
      m_Dispatcher(std::make_unique<btCollisionDispatcher>(m_Configuration.get())),
      m_Broadphase(std::make_unique<btDbvtBroadphase>()),
      m_Solver(std::make_unique<btSequentialImpulseConstraintSolver>()),
      m_World(std::make_unique<btDiscreteDynamicsWorld>(m_Dispatcher.get(), m_Broadphase.get(), m_Solver.get(),
                                                        m_Configuration.get())),
      m_Placeholder(std::make_unique<btSphereShape>(0.1f)) {
    m_LayerMasks.fill(kAllLayers);
    m_World->getPairCache()->setOverlapFilterCallback(m_Filter.get());
    // Only awake objects move; whatever is moved by hand gets its bounds updated there and then.
    m_World->setForceUpdateAllAabbs(false);
    // The split-impulse pass keeps deep penetrations from turning into velocity; the arena is
    // flat with nothing stacked, and the pass costs an eighth of a dense step.
    m_World->getSolverInfo().m_splitImpulse = false;
    m_World->setGravity(ToBullet(m_Gravity));

    // Physics components made before the world joined the engine.
    for (SceneObject* object : m_Engine.Objects()) {
        for (const auto& component : object->Components()) {
            if (auto* body = dynamic_cast<RigidBody*>(component.get()); body != nullptr && body->m_World == nullptr) {
                Register(*body);
            }
        }
        for (const auto& component : object->Components()) {
            if (auto* collider = dynamic_cast<Collider*>(component.get());
                collider != nullptr && collider->m_World == nullptr) {
                Register(*collider);
            }
            if (auto* joint = dynamic_cast<FixedJoint*>(component.get()); joint != nullptr && joint->m_World == nullptr) {
                Register(*joint);
            }
        }
    }
}

PhysicsWorld::~PhysicsWorld() {
    for (FixedJoint* joint : m_Joints) {
        joint->RemoveConstraint();
        joint->m_World = nullptr;
    }
    for (RigidBody* body : m_Bodies) {
        body->LeaveWorld();
        for (Collider* collider : body->m_Colliders) collider->m_Body = nullptr;
        body->m_Colliders.clear();
        body->m_World = nullptr;
    }
    for (Collider* collider : m_Colliders) {
        collider->LeaveWorld();
        collider->m_World = nullptr;
    }
}

void PhysicsWorld::SetGravity(const glm::vec3& gravity) {
    m_Gravity = gravity;
    m_World->setGravity(ToBullet(gravity));
}

void PhysicsWorld::SetLayerCollision(int layerA, int layerB, bool collide) {
    const int a = ClampLayer(layerA);
    const int b = ClampLayer(layerB);
    const std::uint32_t bitA = 1u << a;
    const std::uint32_t bitB = 1u << b;
    if (collide) {
        m_LayerMasks[a] |= bitB;
        m_LayerMasks[b] |= bitA;
    } else {
        m_LayerMasks[a] &= ~bitB;
        m_LayerMasks[b] &= ~bitA;
    }
    ++m_FilterGeneration;
}

bool PhysicsWorld::LayersCollide(int layerA, int layerB) const {
    return ((m_LayerMasks[ClampLayer(layerA)] >> ClampLayer(layerB)) & 1u) != 0;
}

void PhysicsWorld::Register(Collider& collider) {
    collider.m_World = this;
    collider.m_Serial = ++m_NextSerial;
    m_Colliders.push_back(&collider);
    if (collider.JoinsBody()) {
        RigidBody* body = collider.Object().GetComponent<RigidBody>();
        if (body != nullptr && body->m_World == this) body->Attach(collider);
    }
    m_RegistryChanged = true;
}

void PhysicsWorld::Unregister(Collider& collider) {
    collider.LeaveWorld();
    if (collider.m_Body != nullptr) collider.m_Body->Detach(collider);
    std::erase(m_Colliders, &collider);
    collider.m_World = nullptr;
}

void PhysicsWorld::Register(RigidBody& body) {
    body.m_World = this;
    body.m_Serial = ++m_NextSerial;
    m_Bodies.push_back(&body);
    NoteBodyRegistration();
    for (const auto& component : body.Object().Components()) {
        auto* collider = dynamic_cast<Collider*>(component.get());
        if (collider != nullptr && collider->m_World == this && collider->m_Body == nullptr && collider->JoinsBody()) {
            body.Attach(*collider);
        }
    }
    m_RegistryChanged = true;
}

void PhysicsWorld::Unregister(RigidBody& body) {
    body.LeaveWorld();
    for (Collider* collider : body.m_Colliders) {
        collider->m_Body = nullptr;
        collider->m_Role = Collider::Role::Standalone;
    }
    body.m_Colliders.clear();
    body.m_Members.clear();
    std::erase(m_Bodies, &body);
    body.m_World = nullptr;
    NoteBodyRegistration();
}

void PhysicsWorld::Register(FixedJoint& joint) {
    joint.m_World = this;
    m_Joints.push_back(&joint);
    m_RegistryChanged = true;
}

void PhysicsWorld::Unregister(FixedJoint& joint) {
    joint.RemoveConstraint();
    std::erase(m_Joints, &joint);
    joint.m_World = nullptr;
}

void PhysicsWorld::RemoveJointsOf(const RigidBody& body) {
    for (FixedJoint* joint : m_Joints) {
        if (joint->Uses(body)) joint->RemoveConstraint();
    }
}

void PhysicsWorld::SyncTransforms() {
    m_RegistryChanged = false;
    // Bodies first: they decide which of their colliders have a collision object of their own.
    // By the step most of this memory has left the core's caches, and each object is found only
    // through the one before it; so each sync first asks for what bodies further on will read,
    // one link of the chain per stage, and the loads overlap instead of waiting in turn.
    constexpr std::size_t kStage = 2;
    const std::size_t bodies = m_Bodies.size();
    for (std::size_t i = 0; i < bodies; ++i) {
        if (i + 3 * kStage < bodies) PrefetchObject(*m_Bodies[i + 3 * kStage]);
        if (i + 2 * kStage < bodies) m_Bodies[i + 2 * kStage]->PrefetchLinks();
        if (i + kStage < bodies) m_Bodies[i + kStage]->PrefetchColliders();
        m_Bodies[i]->Sync();
    }
    const std::size_t colliders = m_Colliders.size();
    for (std::size_t i = 0; i < colliders; ++i) {
        if (i + 2 * kStage < colliders) PrefetchObject(*m_Colliders[i + 2 * kStage]);
        if (i + kStage < colliders) PrefetchObject(m_Colliders[i + kStage]->Object());
        m_Colliders[i]->SyncStandalone();
    }
    for (FixedJoint* joint : m_Joints) joint->Sync();
}

void PhysicsWorld::SyncIfChanged() {
    if (m_RegistryChanged) SyncTransforms();
}

namespace {
// Read from Bullet's own object rather than its proxy, one trip to memory fewer per side: a
// controller is the only static object kept from sleeping, and a dynamic body is the only one
// neither static nor kinematic.
bool IsController(const btCollisionObject& object) {
    return object.isStaticObject() && object.getActivationState() == DISABLE_DEACTIVATION;
}
bool IsDynamic(const btCollisionObject& object) { return !object.isStaticOrKinematicObject(); }
}  // namespace

void PhysicsWorld::WakeBodiesTouchingControllers() {
    if (m_Controllers == 0) return;
    const int manifolds = m_Dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        btPersistentManifold* manifold = m_Dispatcher->getManifoldByIndexInternal(m);
        if (manifold->getNumContacts() == 0) continue;
        auto* object0 = const_cast<btCollisionObject*>(manifold->getBody0());
        auto* object1 = const_cast<btCollisionObject*>(manifold->getBody1());
        if (IsController(*object0) && IsDynamic(*object1)) object1->activate();
        if (IsController(*object1) && IsDynamic(*object0)) object0->activate();
    }
}

bool PhysicsWorld::Settled() const {
    if (m_MovingStandalone > 0) return false;
    const btAlignedObjectArray<btRigidBody*>& bodies = m_World->getNonStaticRigidBodies();
    for (int i = 0; i < bodies.size(); ++i) {
        if (bodies[i]->isActive()) return false;
    }
    return true;
}

void PhysicsWorld::FixedStep(float fixedDeltaTime) {
    SyncTransforms();
    WakeBodiesTouchingControllers();
    for (RigidBody* body : m_Bodies) body->ApplyPendingForce(fixedDeltaTime);
    // A world at rest since its last step, untouched and not woken, is left as it lies: Bullet
    // would move no body, and its contacts stay those it already reported.
    if (m_SettledAfterStep && m_SettledChanges == m_WorldChanges && Settled()) return;
    m_World->stepSimulation(fixedDeltaTime, 0, fixedDeltaTime);
    for (RigidBody* body : m_Bodies) body->WriteBack();
    Dispatch(m_Contacts.Update(*m_Dispatcher));
    m_SettledAfterStep = Settled();
    m_SettledChanges = m_WorldChanges;
}

void PhysicsWorld::Dispatch(const std::vector<ContactTracker::Contact>& contacts) {
    struct Pending {
        Ref<Collider> a;
        Ref<Collider> b;
        bool trigger;
        Collision forA;
        Collision forB;
    };
    std::vector<Pending> pending;
    pending.reserve(contacts.size());
    for (const ContactTracker::Contact& contact : contacts) {
        Pending entry{MakeRef(contact.a), MakeRef(contact.b),
                      contact.a->IsTriggerShape() || contact.b->IsTriggerShape(), {}, {}};
        if (!entry.trigger) {
            const glm::vec3 relative = BodyVelocity(*contact.a) - BodyVelocity(*contact.b);
            entry.forA = {contact.b, contact.b->AttachedRigidBody(), contact.point, contact.normalOnB, relative};
            entry.forB = {contact.a, contact.a->AttachedRigidBody(), contact.point, -contact.normalOnB, -relative};
        }
        pending.push_back(entry);
    }
    for (const Pending& entry : pending) {
        if (entry.trigger) {
            Tell(entry.a, entry.b, [&](Component& component) { component.OnTriggerContact(*entry.b); });
            Tell(entry.b, entry.a, [&](Component& component) { component.OnTriggerContact(*entry.a); });
        } else {
            Tell(entry.a, entry.b, [&](Component& component) { component.OnCollisionContact(entry.forA); });
            Tell(entry.b, entry.a, [&](Component& component) { component.OnCollisionContact(entry.forB); });
        }
    }
}

std::vector<Collider*> PhysicsWorld::SphereOverlap(const glm::vec3& centre, float radius, std::uint32_t layerMask,
                                                   bool includeTriggers) {
    SyncIfChanged();
    if (!(radius > 0.0f)) return {};
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBullet(centre)));
    OverlapCallback callback(probe, layerMask, includeTriggers);
    m_World->contactTest(&probe, callback);
    return std::move(callback.found);
}

std::optional<RaycastHit> PhysicsWorld::RayCast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                                std::uint32_t layerMask, bool includeTriggers) {
    SyncIfChanged();
    const float length = glm::length(direction);
    if (length < 1e-6f || !(maxDistance > 0.0f)) return std::nullopt;
    constexpr float kLongestRay = 1e6f;
    const float distance = std::min(maxDistance, kLongestRay);
    const btVector3 from = ToBullet(origin);
    const btVector3 to = ToBullet(origin + direction / length * distance);
    RayCallback callback(from, to, layerMask, includeTriggers);
    m_World->rayTest(from, to, callback);
    if (!callback.hasHit()) return std::nullopt;
    const auto* proxy = static_cast<const PhysicsProxy*>(callback.m_collisionObject->getUserPointer());
    RaycastHit hit;
    hit.collider = proxy->ColliderAt(callback.childIndex);
    hit.point = ToGlm(callback.m_hitPointWorld);
    hit.normal = ToGlm(callback.m_hitNormalWorld);
    hit.distance = callback.m_closestHitFraction * distance;
    return hit;
}

}  // namespace arena
