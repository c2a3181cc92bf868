#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

#include "platform/core/event.h"

namespace arena {

class Engine;
class SceneObject;

// What the actors of a match report to the match's rules, and the little they ask of them.
// The match controller implements it and installs itself per engine; actors below the match
// reach it only through here, so none of them depends on the match.
class MatchRules {
public:
    // The installed rules of this engine, or null between matches.
    static MatchRules* Current(Engine& engine);
    // Raised when rules have been installed; outlives scenes.
    static Event<>& OnInstalled(Engine& engine);
    // Raised when the installed rules start a match; outlives scenes.
    static Event<>& OnMatchStart(Engine& engine);

    // Installs these rules for the engine (replacing earlier ones) and raises OnInstalled.
    void Install(Engine& engine);
    // Uninstalls these rules if they are the installed ones.
    void Uninstall(Engine& engine);

    // Server: an enemy died and counts toward the level.
    virtual void EnemyKilled() = 0;
    // Server: a character's health reached zero.
    virtual void CharacterDown() = 0;
    // Server: a crystal of this kind was shattered.
    virtual void CrystalShattered(std::int32_t type) = 0;
    // Server: a prize is due at this place.
    virtual void PrizeToDrop(const glm::vec3& position) = 0;
    // Server: points for the character with this network object id (none: nobody is credited).
    virtual void CreditScore(std::uint64_t characterNetworkId, std::int32_t points) = 0;
    // This peer's own character's score changed to this value.
    virtual void OwnScoreChanged(std::int32_t score) = 0;

    // Server: the next spawn point for a character at match start, or null when none is left.
    virtual SceneObject* ConsumeNextSpawnPoint() = 0;
    // Server: enemies that have died this level.
    virtual std::int32_t EnemiesKilled() const = 0;

    // The on-screen controls of this peer's match view (null where a scene has none).
    virtual SceneObject* JoystickControl() const = 0;
    virtual SceneObject* FireControl() const = 0;
    virtual SceneObject* PickControl() const = 0;

protected:
    MatchRules() = default;
    ~MatchRules() = default;
};

}  // namespace arena
