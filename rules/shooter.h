#pragma once

namespace arena {

class SceneObject;

// A character that fires projectiles: told when the owner's copy of one of its projectiles
// has spawned, so it can keep track of the one in flight.
class Shooter {
public:
    virtual void ProjectileSpawned(SceneObject& projectile) = 0;
    // On a client, when one of its projectiles has just been spawned: the shot shows on the
    // character there (its fire state), which the server then need not send.
    virtual void ShotArrived() = 0;

protected:
    Shooter() = default;
    ~Shooter() = default;
};

}  // namespace arena
