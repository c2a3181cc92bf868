/*
 * Turns a spawned box into its chips on the server: one pass creates and spawns them at the box's
 * transform, and a second joins them.
 */
#include "world/box.h"

#include "platform/core/engine.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/fixed_joint.h"
#include "platform/physics/rigid_body.h"
#include "world/breakable.h"

namespace arena {

void Box::OnNetSpawn() {
    NetComponent::OnNetSpawn();
    if (!IsServer()) return;
    Engine& engine = GetEngine();
    const glm::vec3 position = GetTransform().Position();
    const glm::quat rotation = GetTransform().Rotation();
    for (const Template* chip : m_Chips) {
        if (chip == nullptr) continue;
        SceneObject& made = engine.CreateInstance(*chip, position, rotation);
        if (auto* replicated = made.GetComponent<ReplicatedObject>()) replicated->Spawn(true);
        m_GoList.push_back(MakeRef(&made));
    }
    // Each chip holds on to the next, the last to the first: a closed ring moving as one body.
    const std::size_t count = m_GoList.size();
    // Runs after all chips exist, because each joint needs its neighbour's body. With four chips
    // the pairs are 0-1, 1-2, 2-3 and 3-0; skipped null templates just make the ring smaller.
    for (std::size_t i = 0; i < count; ++i) {
        SceneObject* chip = m_GoList[i].Get();
        SceneObject* next = m_GoList[(i + 1) % count].Get();
        if (chip == nullptr || next == nullptr) continue;
        chip->AddComponent<FixedJoint>().connectedBody = MakeRef(next->GetComponent<RigidBody>());
        if (auto* breakable = chip->GetComponent<Breakable>()) breakable->_parnet = MakeRef(&Object());
    }
}

}  // namespace arena
