#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

namespace arena {

// A hit as the server applies it.
struct DamageHit {
    std::int32_t amount = 0;
    glm::vec3 sourcePosition{0.0f};  // where the shooter stood
    glm::vec3 push{0.0f};            // knock-back along the shot
    std::uint64_t shooterId = 0;     // network object id of the shooter's character; 0: nobody
};

// Anything a projectile or a blast can hurt (characters, enemies). Found on an object as a
// component, so weapons need not know the kinds they hurt.
class Damageable {
public:
    // Health is at zero (dead or dying): further hits do nothing.
    virtual bool IsDown() const = 0;
    virtual void TakeDamage(const DamageHit& hit) = 0;
    // Caught in a missile's blast that deals this much to whoever it does not kill outright.
    virtual void TakeBlast(std::int32_t damage) = 0;

protected:
    Damageable() = default;
    ~Damageable() = default;
};

}  // namespace arena
