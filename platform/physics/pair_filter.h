#pragma once

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

namespace arena {

class PhysicsWorld;
struct PhysicsProxy;

// Decides which pairs of collision objects Bullet looks at: layers that collide, and only
// pairs that can move against each other or report something.
class PairFilter final : public btOverlapFilterCallback {
public:
    explicit PairFilter(const PhysicsWorld& world) : m_World(world) {}

    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
    bool Interact(const PhysicsProxy& a, const PhysicsProxy& b) const;

private:
    const PhysicsWorld& m_World;
};

}  // namespace arena
