/*
 * Forwards the actors' match reports to the GameManager on the same object, installed as the
 * engine's match rules from creation until destruction. Commands call the controller and queries
 * read its fields at the time of the call, so this component holds no state. A score credit takes
 * another path: the network runtime turns the id into a character, which adds the points itself.
 */
#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

#include "match/game_manager.h"
#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"
#include "player/player_move.h"
#include "rules/match_rules.h"

namespace arena::combat_testing {

// Stands for the match controller on its object as the engine's match rules, handing every
// report to the controller's own methods, so the actors' reports reach the real match.
class GameManagerRules : public Component, public MatchRules {
public:
    void OnCreate() override { Install(GetEngine()); }
    void OnDestroyed() override { Uninstall(GetEngine()); }

    void EnemyKilled() override { Match().AddEnemyDeath(); }
    void CharacterDown() override { Match().SetGameEnd(); }
    void CrystalShattered(std::int32_t type) override {
        // A crystal of another type, such as 2, is accepted and changes nothing here.
        if (type == 1) Match().GameOver();
    }
    void PrizeToDrop(const glm::vec3& position) override { Match().AddPrize(position); }
    void CreditScore(std::uint64_t characterNetworkId, std::int32_t points) override {
        const NetworkRuntime* runtime = NetworkRuntime::Current(GetEngine());
        // With no runtime, no such spawned id or no PlayerMove on the object, the points are
        // dropped silently.
        ReplicatedObject* shooter = runtime != nullptr ? runtime->FindSpawned(characterNetworkId) : nullptr;
        PlayerMove* character = shooter != nullptr ? shooter->Object().GetComponent<PlayerMove>() : nullptr;
        if (character != nullptr) character->AddScore(points);
    }
    void OwnScoreChanged(std::int32_t score) override { Match().SetScore(score); }
    SceneObject* ConsumeNextSpawnPoint() override { return Match().ConsumeNextSpawnPoint(); }
    std::int32_t EnemiesKilled() const override { return Match()._enemyDeathNum; }
    SceneObject* JoystickControl() const override { return Match().joystick.Get(); }
    SceneObject* FireControl() const override { return Match().joyButton.Get(); }
    SceneObject* PickControl() const override { return Match().pickButton.Get(); }

private:
    // Dereferenced unchecked, so a GameManager must sit on the object before the first report.
    GameManager& Match() const { return *Object().GetComponent<GameManager>(); }
};

}  // namespace arena::combat_testing
