#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/scene_object.h"

namespace arena {

class PlayerMove;

// Plays the local character by working its on-screen controls: it holds the match
// controller's joystick and presses the fire button, as a person would, so the rest of the game
// cannot tell it from one. It walks toward the nearest enemy, sidesteps enemy bullets, turns to
// face its target, fires, collects prizes (nearby ones while fighting and hurt, any one when
// idle or fallen, since a prize heals), and never fires along a line that passes its side's core
// crystal (kind 1). It lives on a persistent object, so it carries on through the levels.
class PlayerBot : public Component {
public:
    // What the bot sees of the match on a flat floor (y is ignored).
    struct Mover {
        glm::vec3 position{0.0f};
        glm::vec3 velocity{0.0f};
    };
    struct View {
        glm::vec3 position{0.0f};
        glm::vec3 forward{0.0f, 0.0f, 1.0f};
        std::int32_t health = 10;
        // Fallen: it cannot fire, but a prize brings it back.
        bool down = false;
        bool firesMissile = false;
        std::vector<Mover> enemies;
        std::vector<Mover> enemyBullets;
        std::vector<glm::vec3> prizes;
        std::vector<glm::vec3> coreCrystals;
        // Every character of the match, this one included.
        std::vector<glm::vec3> characters;
    };
    struct Controls {
        glm::vec2 stick{0.0f};
        bool fire = false;
    };

    // Player bullets fly at this speed; the aim leads a moving enemy by the flight time.
    static constexpr float kShotSpeed = 10.0f;
    // Beyond the walls a shot is gone; a line of fire is checked this far.
    static constexpr float kShotReach = 20.0f;
    // A line of fire passing a core crystal closer than this could clip it.
    static constexpr float kCrystalClearance = 0.9f;
    // Closer than this the bot stops walking and shoots from where it stands.
    static constexpr float kEngageRange = 6.0f;
    static constexpr float kMaxShotRange = 14.0f;
    // Half the width of an enemy's body: the aim may be off by this much at the target.
    static constexpr float kHitHalfWidth = 0.25f;
    // A bullet that will pass closer than this within kDodgeHorizon seconds is dodged.
    static constexpr float kDodgeDistance = 1.0f;
    static constexpr float kDodgeHorizon = 1.0f;
    static constexpr float kPrizeReach = 4.0f;
    // A stick held this lightly turns the character at its full rate but barely moves it.
    static constexpr float kTurnNudge = 0.05f;
    // A missile's blast hurts characters this close to where it strikes.
    static constexpr float kBlastReach = 4.5f;
    // Nothing in the match moves faster than this (units per second).
    static constexpr float kFastestMotion = 40.0f;
    // A person taps the fire button at most this often; the character fires on a press only.
    static constexpr float kPressesPerSecond = 6.0f;

    // The controls for one moment of the match.
    static Controls Decide(const View& view);
    // Whether the fire button is to be pressed at time now, while the bot wants to fire or not;
    // lastPress is when it was last pressed and is updated.
    static bool PressFire(bool wantsFire, float now, float& lastPress);
    // True when a shot from origin along direction (flattened) passes no point of crystals within
    // clearance.
    static bool LineOfFireClear(const glm::vec3& origin, const glm::vec3& direction,
                                const std::vector<glm::vec3>& crystals, float clearance = kCrystalClearance);

    void OnFrame() override;

private:
    View Observe();
    PlayerMove* OwnCharacter();
    glm::vec3 VelocityOf(const SceneObject& object, float now);

    struct Sighting {
        glm::vec3 position{0.0f};
        glm::vec3 velocity{0.0f};
        float time = 0.0f;
    };
    std::unordered_map<ObjectId, Sighting> m_Sightings;
    float m_LastPress = -1.0e9f;
    Ref<PlayerMove> m_Self;
};

}  // namespace arena
