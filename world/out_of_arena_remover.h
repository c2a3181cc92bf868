#pragma once

#include "platform/net/net_component.h"

namespace arena {

// Server: a spawned world object that has left the arena (pushed or blown over a wall, or
// fallen through the floor) is despawned and destroyed everywhere, so nobody keeps
// simulating and replicating it for the rest of the match. Enemies apply the same bounds
// themselves, as they must also be counted off the level.
class OutOfArenaRemover : public NetComponent {
public:
    // How far beyond a wall's outer face, and below the floor, counts as gone.
    static constexpr float kBeyondWall = 2.0f;
    static constexpr float kBelowFloor = 5.0f;

    static bool IsOutside(const glm::vec3& position);

    void OnFixedStep() override;
};

}  // namespace arena
