#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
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
    std::vector<Contact> Update(btDispatcher& dispatcher);

private:
    struct Seen {
        Contact contact;
        bool touching = false;
    };

    std::unordered_set<std::uint64_t> m_Previous;
    std::unordered_map<std::uint64_t, std::size_t> m_Index;
    std::vector<std::uint64_t> m_Order;
    std::vector<Seen> m_Seen;
};

}  // namespace arena
