#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/core/engine.h"
#include "rules/match_rules.h"

namespace arena::combat_testing {

// Match rules that note every report in order, installed over whatever the engine had for as
// long as they live.
class RecordingRules final : public MatchRules {
public:
    explicit RecordingRules(Engine& engine) : m_Engine(engine) { Install(engine); }
    ~RecordingRules() { Uninstall(m_Engine); }
    RecordingRules(const RecordingRules&) = delete;
    RecordingRules& operator=(const RecordingRules&) = delete;

    void EnemyKilled() override { reports.push_back("EnemyKilled"); }
    void CharacterDown() override { reports.push_back("CharacterDown"); }
    void CrystalShattered(std::int32_t type) override { reports.push_back("CrystalShattered " + std::to_string(type)); }
    void PrizeToDrop(const glm::vec3& position) override {
        reports.push_back("PrizeToDrop");
        prizeAt = position;
    }
    void CreditScore(std::uint64_t characterNetworkId, std::int32_t points) override {
        reports.push_back("CreditScore " + std::to_string(characterNetworkId) + " " + std::to_string(points));
    }
    // The character shows its own score through this; it is no report of the actors.
    void OwnScoreChanged(std::int32_t /*score*/) override {}
    SceneObject* ConsumeNextSpawnPoint() override { return nullptr; }
    std::int32_t EnemiesKilled() const override { return killed; }
    SceneObject* JoystickControl() const override { return nullptr; }
    SceneObject* FireControl() const override { return nullptr; }
    SceneObject* PickControl() const override { return nullptr; }

    std::vector<std::string> reports;
    glm::vec3 prizeAt{0.0f};
    std::int32_t killed = 0;

private:
    Engine& m_Engine;
};

}  // namespace arena::combat_testing
