#include "platform/physics/pair_filter.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include "platform/physics/physics_proxy.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace arena {

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const {
    const auto* object0 = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const auto* object1 = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
    const auto* a = static_cast<const PhysicsProxy*>(object0->getUserPointer());
    const auto* b = static_cast<const PhysicsProxy*>(object1->getUserPointer());
    if (a == nullptr || b == nullptr) return false;
    return Interact(*a, *b);
}

bool PairFilter::Interact(const PhysicsProxy& a, const PhysicsProxy& b) const {
    using Motion = PhysicsProxy::Motion;
    if (!a.collides || !b.collides) return false;
    if (a.body != nullptr && a.body == b.body) return false;
    // Bullet would skip these pairs each step; left out, they cost it nothing.
    if (a.body != nullptr && b.body != nullptr && a.body->JoinedWithoutCollision(*b.body)) return false;
    if (!m_World.LayersCollide(a.layer, b.layer)) return false;
    if (a.motion == Motion::Dynamic || b.motion == Motion::Dynamic) return true;
    // Without a dynamic side only a trigger with something that moves has anything to report.
    const bool anyTrigger = a.trigger || b.trigger;
    const bool anyMoving = a.motion != Motion::Static || b.motion != Motion::Static;
    return anyTrigger && anyMoving;
}

}  // namespace arena
