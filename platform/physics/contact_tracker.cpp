#include "platform/physics/contact_tracker.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include "platform/physics/bullet_convert.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_proxy.h"

namespace arena {

std::vector<ContactTracker::Contact> ContactTracker::Update(btDispatcher& dispatcher) {
    m_Index.clear();
    m_Order.clear();
    m_Seen.clear();

    const int manifolds = dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const int points = manifold->getNumContacts();
        if (points == 0) continue;
        const auto* proxyA = static_cast<const PhysicsProxy*>(manifold->getBody0()->getUserPointer());
        const auto* proxyB = static_cast<const PhysicsProxy*>(manifold->getBody1()->getUserPointer());
        if (proxyA == nullptr || proxyB == nullptr) continue;
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            Collider* a = proxyA->ColliderAt(point.m_index0);
            Collider* b = proxyB->ColliderAt(point.m_index1);
            if (a == nullptr || b == nullptr || a == b) continue;
            const std::uint32_t serialA = a->Serial();
            const std::uint32_t serialB = b->Serial();
            const std::uint64_t key = serialA < serialB ? (std::uint64_t(serialA) << 32) | serialB
                                                        : (std::uint64_t(serialB) << 32) | serialA;
            const bool touching = point.getDistance() <= kTouchDistance;
            auto [found, inserted] = m_Index.try_emplace(key, m_Seen.size());
            if (inserted) {
                Seen seen;
                seen.contact.a = a;
                seen.contact.b = b;
                seen.contact.point = ToGlm((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
                seen.contact.normalOnB = ToGlm(point.m_normalWorldOnB);
                seen.touching = touching;
                m_Seen.push_back(seen);
                m_Order.push_back(key);
            } else if (touching && !m_Seen[found->second].touching && m_Seen[found->second].contact.a == a) {
                Seen& seen = m_Seen[found->second];
                seen.touching = true;
                seen.contact.point = ToGlm((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
                seen.contact.normalOnB = ToGlm(point.m_normalWorldOnB);
            }
        }
    }

    std::vector<Contact> started;
    std::unordered_set<std::uint64_t> current;
    current.reserve(m_Order.size());
    for (std::size_t i = 0; i < m_Order.size(); ++i) {
        const std::uint64_t key = m_Order[i];
        const bool before = m_Previous.contains(key);
        if (!m_Seen[i].touching && !before) continue;
        current.insert(key);
        if (!before) started.push_back(m_Seen[i].contact);
    }
    m_Previous = std::move(current);
    return started;
}

}  // namespace arena
