#include "world/out_of_arena_remover.h"

#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/net/replicated_object.h"
#include "rules/game_names.h"

namespace arena {

bool OutOfArenaRemover::IsOutside(const glm::vec3& position) {
    constexpr float kLimit = arena_geometry::kHalfSize + arena_geometry::kWallThickness + kBeyondWall;
    return std::abs(position.x) > kLimit || std::abs(position.z) > kLimit || position.y < -kBelowFloor;
}

void OutOfArenaRemover::OnFixedStep() {
    // The position first: it is the object's own, while the other two ask the network.
    if (!IsOutside(GetTransform().Position()) || !IsServer() || !IsSpawned()) return;
    if (ReplicatedObject* replicated = Replicated()) replicated->Despawn(true);
}

}  // namespace arena
