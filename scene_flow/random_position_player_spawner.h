#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/net/network_runtime.h"
#include "scene_flow/spawn_method.h"

namespace arena {

// Lets every joining client in with a character object and gives that character its first
// position, at random or in turn from a list. Sits next to the NetworkRuntime on the network
// root object and installs its approval hook when created.
class RandomPositionPlayerSpawner : public Component {
public:
    void OnCreate() override;

    void ConnectionApprovalWithRandomSpawnPos(const ConnectionApprovalRequest& request,
                                              ConnectionApprovalResponse& response);
    // Empty only for a spawn method that is not implemented (the error is logged). An empty
    // position list gives the origin, with an error line.
    std::optional<glm::vec3> GetNextSpawnPosition();

    // Scene settings.
    void SetSpawnMethod(SpawnMethod method) { m_SpawnMethod = method; }
    void SetSpawnPositions(std::vector<glm::vec3> positions) { m_SpawnPositions = std::move(positions); }
    SpawnMethod GetSpawnMethod() const { return m_SpawnMethod; }
    const std::vector<glm::vec3>& GetSpawnPositions() const { return m_SpawnPositions; }
    std::int32_t GetRoundRobinIndex() const { return m_RoundRobinIndex; }

private:
    std::int32_t m_RoundRobinIndex = 0;
    SpawnMethod m_SpawnMethod = SpawnMethod::Random;
    std::vector<glm::vec3> m_SpawnPositions{glm::vec3(0.0f)};
};

}  // namespace arena
