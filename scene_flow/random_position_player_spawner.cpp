/*
 * Decides where a joining client's character first appears. On creation it wraps the runtime's
 * approval hook, so each connection request passes through any earlier hook and then through this
 * component, which picks a position and fills in the response. The list and the method are
 * settings; the round-robin index is the state that carries over between requests.
 */
#include "scene_flow/random_position_player_spawner.h"

#include <glm/gtc/quaternion.hpp>

#include "platform/core/engine.h"

namespace arena {

void RandomPositionPlayerSpawner::OnCreate() {
    NetworkRuntime* runtime = Object().GetComponent<NetworkRuntime>();
    if (runtime == nullptr) {
        GetEngine().GetLog().Error("RandomPositionPlayerSpawner: no NetworkRuntime on \"" + Object().name +
                                   "\", so joining clients get no spawn position");
        return;
    }
    // Both live on one object; the weak reference keeps the hook harmless should this
    // component be destroyed first.
    const Ref<RandomPositionPlayerSpawner> self = MakeRef(this);
    // Setting a hook replaces the present one, so the earlier hook is kept inside the new one and
    // still gets called.
    ConnectionApprovalHook earlier = runtime->GetConnectionApprovalHook();
    runtime->SetConnectionApprovalHook(
        [self, earlier = std::move(earlier)](const ConnectionApprovalRequest& request,
                                             ConnectionApprovalResponse& response) {
            // The earlier hook runs first, so where both write the same response field, this
            // spawner's value stands.
            if (earlier) earlier(request, response);
            if (RandomPositionPlayerSpawner* spawner = self.Get()) {
                spawner->ConnectionApprovalWithRandomSpawnPos(request, response);
            }
        });
}

void RandomPositionPlayerSpawner::ConnectionApprovalWithRandomSpawnPos(const ConnectionApprovalRequest& /*request*/,
                                                                       ConnectionApprovalResponse& response) {
    response.createPlayerObject = true;
    const std::optional<glm::vec3> position = GetNextSpawnPosition();
    // Without a position, the approval flag and the pose stay as they were before this call.
    if (!position) return;
    response.position = *position;
    response.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    response.approved = true;
}

std::optional<glm::vec3> RandomPositionPlayerSpawner::GetNextSpawnPosition() {
    Log& log = GetEngine().GetLog();
    log.Info("GetNextSpawnPosition");
    // Catches a setting that holds some other enum value, before it could fall through to the
    // random pick.
    if (m_SpawnMethod != SpawnMethod::Random && m_SpawnMethod != SpawnMethod::RoundRobin) {
        log.Error("GetNextSpawnPosition: spawn method " + std::to_string(static_cast<std::int32_t>(m_SpawnMethod)) +
                  " is not implemented");
        return std::nullopt;
    }
    // Must come before the round-robin step, where a count of zero would make the modulo
    // undefined.
    if (m_SpawnPositions.empty()) {
        log.Error("RandomPositionPlayerSpawner: no spawn positions are set; placing the client at the origin");
        return glm::vec3(0.0f);
    }
    const auto count = static_cast<std::int32_t>(m_SpawnPositions.size());
    if (m_SpawnMethod == SpawnMethod::RoundRobin) {
        // The index advances before it is used: from its initial 0, a list of three positions is
        // handed out as 1, 2, 0, 1.
        m_RoundRobinIndex = (m_RoundRobinIndex + 1) % count;
        return m_SpawnPositions[static_cast<std::size_t>(m_RoundRobinIndex)];
    }
    return m_SpawnPositions[static_cast<std::size_t>(GetEngine().GetRandom().Range(0, count))];
}

}  // namespace arena
