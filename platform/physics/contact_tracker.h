#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

class btDispatcher;

namespace arena {

class Collider;

// Turns the contact manifolds of each step into the pairs that began touching in it. A pair
// starts when a point is within kTouchDistance and lasts while Bullet keeps any point for it,
// so resting contacts that hover around zero distance do not flicker.
class ContactTracker {
public:
    static constexpr float kTouchDistance = 0.005f;

    struct Contact {
        Collider* a = nullptr;
        Collider* b = nullptr;
        glm::vec3 point{0.0f};
        glm::vec3 normalOnB{0.0f};  // points from b toward a
    };

    // New pairs in the order Bullet's manifolds list them.
    const std::vector<Contact>& Update(btDispatcher& dispatcher);

private:
    struct Seen {
        std::uint64_t key;
        std::uint32_t order;
        bool touching;
        Contact contact;
    };

    void Note(Collider* a, Collider* b, bool touching, const Contact& contact);

    // Kept between steps so that a step allocates nothing once the sizes have settled.
    std::vector<std::uint64_t> m_Previous;  // sorted
    std::vector<std::uint64_t> m_Current;
    std::vector<Seen> m_Seen;
    std::vector<Seen> m_Started;
    std::vector<Contact> m_Result;
};

}  // namespace arena
