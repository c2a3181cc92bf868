/*
 * Reduces Bullet's contact points to the collider pairs that newly touch in a step. Update records
 * a sighting for each usable pair or point through Note, sorts the sightings by pair key and
 * merges each group into one. It then walks the groups alongside the sorted keys kept from the
 * previous call, so it must run once per step to tell new pairs from lasting ones. The pairs that
 * started are returned in the order they were first seen.
 */
#include "platform/physics/contact_tracker.h"

#include <algorithm>

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include "platform/physics/bullet_convert.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_proxy.h"

namespace arena {

namespace {
// Puts the smaller serial in the high half, so the order of the arguments does not matter: serials
// 7 and 3 give (3 << 32) | 7 either way. Serials must fit in 32 bits or keys would collide.
std::uint64_t PairKey(const Collider& a, const Collider& b) {
    const std::uint64_t x = a.Serial();
    const std::uint64_t y = b.Serial();
    return x < y ? (x << 32) | y : (y << 32) | x;
}

ContactTracker::Contact MakeContact(Collider* a, Collider* b, const btManifoldPoint& point) {
    return {a, b, ToGlm((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f),
            ToGlm(point.m_normalWorldOnB)};
}
}  // namespace

// The order is the index in m_Seen. It breaks ties in the sort by key, as std::sort is not stable,
// and later restores the order of the manifolds.
void ContactTracker::Note(Collider* a, Collider* b, bool touching, const Contact& contact) {
    m_Seen.push_back({PairKey(*a, *b), static_cast<std::uint32_t>(m_Seen.size()), touching, contact});
}

const std::vector<ContactTracker::Contact>& ContactTracker::Update(btDispatcher& dispatcher) {
    m_Seen.clear();
    const int manifolds = dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const int points = manifold->getNumContacts();
        // Bullet can keep a manifold for a pair whose bounds merely overlap. Without points it
        // counts as no sighting, so the pair ends and can start again later.
        if (points == 0) continue;
        const auto* proxyA = static_cast<const PhysicsProxy*>(manifold->getBody0()->getUserPointer());
        const auto* proxyB = static_cast<const PhysicsProxy*>(manifold->getBody1()->getUserPointer());
        if (proxyA == nullptr || proxyB == nullptr) continue;
        if (proxyA->colliders.size() <= 1 && proxyB->colliders.size() <= 1) {
            // One collider on each side: the whole manifold is one pair.
            Collider* a = proxyA->ColliderAt(0);
            Collider* b = proxyB->ColliderAt(0);
            if (a == nullptr || b == nullptr) continue;
            // The nearest point settles the pair: if it is beyond kTouchDistance, so are the
            // others.
            int nearest = 0;
            for (int p = 1; p < points; ++p) {
                if (manifold->getContactPoint(p).getDistance() < manifold->getContactPoint(nearest).getDistance()) nearest = p;
            }
            const btManifoldPoint& point = manifold->getContactPoint(nearest);
            Note(a, b, point.getDistance() <= kTouchDistance, MakeContact(a, b, point));
            continue;
        }
        // Compound bodies: each point names the child colliders that touch.
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            Collider* a = proxyA->ColliderAt(point.m_index0);
            Collider* b = proxyB->ColliderAt(point.m_index1);
            if (a == nullptr || b == nullptr || a == b) continue;
            Note(a, b, point.getDistance() <= kTouchDistance, MakeContact(a, b, point));
        }
    }

    // Merge what was seen per pair: touching if any point touches, described by the first
    // point seen, or the first touching one.
    std::sort(m_Seen.begin(), m_Seen.end(),
              [](const Seen& x, const Seen& y) { return x.key != y.key ? x.key < y.key : x.order < y.order; });
    m_Current.clear();
    m_Started.clear();
    auto previous = m_Previous.begin();
    for (std::size_t i = 0; i < m_Seen.size();) {
        std::size_t end = i;
        Seen merged = m_Seen[i];
        for (; end < m_Seen.size() && m_Seen[end].key == merged.key; ++end) {
            if (!merged.touching && m_Seen[end].touching && m_Seen[end].contact.a == merged.contact.a) {
                merged.touching = true;
                merged.contact = m_Seen[end].contact;
            }
        }
        i = end;
        while (previous != m_Previous.end() && *previous < merged.key) ++previous;
        const bool before = previous != m_Previous.end() && *previous == merged.key;
        // A pair with points only beyond kTouchDistance survives if it was already held, but
        // cannot start. At a distance of 0.02 a new pair is dropped, while a held one stays and is
        // not reported again.
        if (!merged.touching && !before) continue;
        // Groups arrive in ascending key order, so this list is sorted as the next call's walk
        // requires.
        m_Current.push_back(merged.key);
        if (!before) m_Started.push_back(merged);
    }
    m_Previous.swap(m_Current);

    std::sort(m_Started.begin(), m_Started.end(), [](const Seen& x, const Seen& y) { return x.order < y.order; });
    m_Result.clear();
    for (const Seen& seen : m_Started) m_Result.push_back(seen.contact);
    // The reference is to a member that the next Update overwrites.
    return m_Result;
}

}  // namespace arena
