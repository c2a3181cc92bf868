#pragma once

#include <vector>

namespace arena {

class Collider;
class RigidBody;

// What one Bullet collision object stands for; Bullet hands it back through the object's
// user pointer in pair filtering, contacts and queries.
struct PhysicsProxy {
    enum class Motion { Static, Kinematic, Dynamic, Controller };

    Motion motion = Motion::Static;
    bool trigger = false;
    // A body without colliders is simulated but touches nothing.
    bool collides = true;
    int layer = 0;
    RigidBody* body = nullptr;
    // By compound child index; a single entry for a plain shape.
    std::vector<Collider*> colliders;

    Collider* ColliderAt(int childIndex) const {
        if (colliders.empty()) return nullptr;
        if (childIndex < 0 || childIndex >= static_cast<int>(colliders.size())) return colliders.front();
        return colliders[static_cast<std::size_t>(childIndex)];
    }
};

}  // namespace arena
