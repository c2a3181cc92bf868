/*
 * Runs a character by sampling the scene into a View each frame, turning that into stick and fire
 * values, and writing them to the on-screen controls. OnFrame drives it: Observe fills the lists,
 * OnFrame adds the character's own state, and only then can Decide run. Decide and its helpers
 * depend on the View alone. What lasts between frames is the sightings behind the velocity
 * estimates, the last press time and the cached character.
 */
#include "bots/player_bot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "enemies/enemy.h"
#include "platform/core/engine.h"
#include "platform/ui/joystick.h"
#include "player/joy_button.h"
#include "player/player_move.h"
#include "rules/game_names.h"
#include "rules/match_rules.h"
#include "world/crystal.h"

namespace arena {

namespace {

glm::vec3 Flat(const glm::vec3& value) { return glm::vec3(value.x, 0.0f, value.z); }

// Gives the zero vector when the flat length is too small to divide by; callers compare with exact
// zero to detect this.
glm::vec3 FlatDirection(const glm::vec3& value) {
    const glm::vec3 flat = Flat(value);
    const float length = glm::length(flat);
    return length > 1e-5f ? flat / length : glm::vec3(0.0f);
}

glm::vec2 Stick(const glm::vec3& direction, float strength) {
    return glm::vec2(direction.x, direction.z) * strength;
}

// Where a shot fired now meets an enemy that keeps its velocity.
glm::vec3 Lead(const glm::vec3& from, const PlayerBot::Mover& enemy) {
    glm::vec3 aim = enemy.position;
    // Flight time and meeting point depend on each other, so each pass refines the last. For an
    // enemy 10 units off, crossing at 5 units per second, the lead goes 5, 5.59, 5.73, close to
    // the exact 5.77.
    for (int pass = 0; pass < 3; ++pass) {
        const float flight = glm::length(Flat(aim - from)) / PlayerBot::kShotSpeed;
        aim = enemy.position + Flat(enemy.velocity) * flight;
    }
    return aim;
}

// A sidestep away from every bullet that would pass too close soon; zero when none would.
glm::vec3 Dodge(const PlayerBot::View& view) {
    glm::vec3 away(0.0f);
    for (const PlayerBot::Mover& bullet : view.enemyBullets) {
        const glm::vec3 velocity = Flat(bullet.velocity);
        const float speedSquared = glm::dot(velocity, velocity);
        // Also drops a bullet seen for the first time, whose velocity is still zero, and so keeps
        // the division below from dividing by zero.
        if (speedSquared < 1.0f) continue;
        const glm::vec3 toMe = Flat(view.position - bullet.position);
        // Time of closest approach: a bullet 5 units off coming straight on at 10 units per second
        // gives 0.5, and a negative value means it has already gone past.
        const float when = glm::dot(toMe, velocity) / speedSquared;
        if (when < 0.0f || when > PlayerBot::kDodgeHorizon) continue;
        const glm::vec3 miss = toMe - velocity * when;
        if (glm::length(miss) >= PlayerBot::kDodgeDistance) continue;
        // Straight at the character: either side will do, so take the bullet's right.
        glm::vec3 side = FlatDirection(miss);
        if (side == glm::vec3(0.0f)) side = FlatDirection(glm::vec3(velocity.z, 0.0f, -velocity.x));
        away += side;
    }
    return FlatDirection(away);
}

// Observe lists the bot's own character too, so a missile is also held back when it would strike
// within kBlastReach of the shooter.
bool BlastSpares(const PlayerBot::View& view, const glm::vec3& target) {
    return std::none_of(view.characters.begin(), view.characters.end(), [&](const glm::vec3& character) {
        return glm::length(Flat(character - target)) < PlayerBot::kBlastReach;
    });
}

}  // namespace

bool PlayerBot::LineOfFireClear(const glm::vec3& origin, const glm::vec3& direction,
                                const std::vector<glm::vec3>& crystals, float clearance) {
    const glm::vec3 along = FlatDirection(direction);
    for (const glm::vec3& crystal : crystals) {
        const glm::vec3 offset = Flat(crystal - origin);
        // Clamping at 0 measures a crystal behind from the origin, so one closer than the
        // clearance still blocks. With direction +z and a crystal at offset (0.5, 0, 5), ahead is
        // 5 and the distance 0.5, under 0.9: not clear.
        const float ahead = std::clamp(glm::dot(offset, along), 0.0f, kShotReach);
        if (glm::length(offset - along * ahead) < clearance) return false;
    }
    return true;
}

// Movement takes the first case that applies: dodge, open the line of fire, fetch a prize,
// approach, turn. Firing is judged separately at the end, so the bot can shoot while moving.
PlayerBot::Controls PlayerBot::Decide(const View& view) {
    Controls controls;
    const glm::vec3 dodge = Dodge(view);

    const Mover* target = nullptr;
    float nearest = std::numeric_limits<float>::max();
    for (const Mover& enemy : view.enemies) {
        const float distance = glm::length(Flat(enemy.position - view.position));
        if (distance < nearest) {
            nearest = distance;
            target = &enemy;
        }
    }

    // With no enemy to fight, and when fallen (only a prize heals then), any prize is worth the
    // walk; in a fight only a nearby one.
    const glm::vec3* prize = nullptr;
    // The starting distance doubles as the limit: with 4 units, a prize 5 units away never passes
    // the comparison below.
    float prizeDistance = view.down || target == nullptr ? std::numeric_limits<float>::max() : kPrizeReach;
    for (const glm::vec3& candidate : view.prizes) {
        const float distance = glm::length(Flat(candidate - view.position));
        if (distance < prizeDistance) {
            prizeDistance = distance;
            prize = &candidate;
        }
    }

    if (target == nullptr || view.down) {
        if (dodge != glm::vec3(0.0f)) {
            controls.stick = Stick(dodge, 1.0f);
        } else if (prize != nullptr) {
            controls.stick = Stick(FlatDirection(*prize - view.position), 1.0f);
        }
        return controls;
    }

    const glm::vec3 aim = Lead(view.position, *target);
    const glm::vec3 aimDirection = FlatDirection(aim - view.position);
    const float aimDistance = glm::length(Flat(aim - view.position));
    const bool aimClear = LineOfFireClear(view.position, aimDirection, view.coreCrystals);

    if (dodge != glm::vec3(0.0f)) {
        controls.stick = Stick(dodge, 1.0f);
    } else if (!aimClear) {
        // Step sideways, away from the crystal in the way, until the line of fire opens.
        glm::vec3 side(aimDirection.z, 0.0f, -aimDirection.x);
        for (const glm::vec3& crystal : view.coreCrystals) {
            // Tests one crystal at a time to find the first that blocks; that one alone decides
            // the side.
            if (LineOfFireClear(view.position, aimDirection, {crystal})) continue;
            if (glm::dot(Flat(crystal - view.position), side) > 0.0f) side = -side;
            break;
        }
        controls.stick = Stick(side, 1.0f);
    } else if (prize != nullptr && view.health < PlayerMove::kFullHealth) {
        controls.stick = Stick(FlatDirection(*prize - view.position), 1.0f);
    } else if (nearest > kEngageRange) {
        controls.stick = Stick(aimDirection, 1.0f);
    } else {
        controls.stick = Stick(aimDirection, kTurnNudge);
    }

    // The shot leaves along the way the character faces now; that line is what must hit and be safe.
    const glm::vec3 facing = FlatDirection(view.forward);
    // Rounding can push the dot product just past 1, where acos returns NaN and the comparison
    // below would refuse a perfectly aimed shot.
    const float offAim = std::acos(std::clamp(glm::dot(facing, aimDirection), -1.0f, 1.0f));
    // The allowed angle narrows with distance: about 2.9 degrees at 5 units. The 0.5 floor caps it
    // near 27 degrees at close quarters.
    const float tolerance = std::atan2(kHitHalfWidth, std::max(aimDistance, 0.5f));
    controls.fire = aimDistance < kMaxShotRange && offAim <= tolerance &&
                    LineOfFireClear(view.position, facing, view.coreCrystals) &&
                    (!view.firesMissile || BlastSpares(view, aim));
    return controls;
}

// Estimates velocity from the change between sightings, averaged with the previous estimate. The
// first sighting gives zero; steady motion at 10 units per second then reads 5, 7.5, 8.75 and so
// on.
glm::vec3 PlayerBot::VelocityOf(const SceneObject& object, float now) {
    const glm::vec3 position = object.transform.Position();
    auto [entry, fresh] = m_Sightings.try_emplace(object.Id(), Sighting{position, glm::vec3(0.0f), now});
    Sighting& seen = entry->second;
    // A second call at the same time would divide by zero, so it returns the stored velocity.
    if (!fresh && now > seen.time) {
        const glm::vec3 moved = (position - seen.position) / (now - seen.time);
        // Smoothed, since replicated positions arrive in steps; a jump is a reused object placed
        // anew, not motion.
        seen.velocity = glm::length(moved) > kFastestMotion ? glm::vec3(0.0f) : 0.5f * seen.velocity + 0.5f * moved;
        seen.position = position;
        seen.time = now;
    }
    return seen.velocity;
}

PlayerBot::View PlayerBot::Observe() {
    Engine& engine = GetEngine();
    const float now = static_cast<float>(engine.GetTime().time);
    View view;
    for (SceneObject* object : engine.FindWithTag(tags::kEnemy)) {
        const Enemy* enemy = object->GetComponent<Enemy>();
        if (enemy == nullptr || enemy->m_Death || enemy->Health.Value() <= 0) continue;
        view.enemies.push_back({object->transform.Position(), VelocityOf(*object, now)});
    }
    for (SceneObject* object : engine.FindWithTag(tags::kEnemyBullet)) {
        if (!object->ActiveInHierarchy()) {
            // Forgotten at once, so a bullet that becomes active again starts with no velocity
            // from its earlier flight.
            m_Sightings.erase(object->Id());
            continue;
        }
        view.enemyBullets.push_back({object->transform.Position(), VelocityOf(*object, now)});
    }
    for (SceneObject* object : engine.FindWithTag(tags::kPrize)) view.prizes.push_back(object->transform.Position());
    for (SceneObject* object : engine.FindWithTag(tags::kCrystal)) {
        const Crystal* crystal = object->GetComponent<Crystal>();
        if (crystal != nullptr && crystal->type == 1) view.coreCrystals.push_back(object->transform.Position());
    }
    for (SceneObject* object : engine.FindWithTag(tags::kPlayer)) view.characters.push_back(object->transform.Position());
    // Objects gone from the match take their sightings with them.
    std::erase_if(m_Sightings, [&](const auto& entry) { return now - entry.second.time > 1.0f; });
    return view;
}

void PlayerBot::OnFrame() {
    Engine& engine = GetEngine();
    const MatchRules* rules = MatchRules::Current(engine);
    if (rules == nullptr) return;
    SceneObject* stickObject = rules->JoystickControl();
    SceneObject* fireObject = rules->FireControl();
    Joystick* stick = stickObject != nullptr ? stickObject->GetComponent<Joystick>() : nullptr;
    JoyButton* fire = fireObject != nullptr ? fireObject->GetComponent<JoyButton>() : nullptr;
    if (stick == nullptr || fire == nullptr) return;

    PlayerMove* self = OwnCharacter();
    if (self == nullptr || self->_isGameOver || !self->Object().ActiveInHierarchy()) {
        stick->Inject(glm::vec2(0.0f));
        fire->pressed = false;
        return;
    }
    // Observe leaves the character's own fields at their defaults; all five must be set before
    // Decide.
    View view = Observe();
    view.position = self->GetTransform().Position();
    view.forward = self->GetTransform().Forward();
    view.health = self->Health.Value();
    view.firesMissile = self->_missileNum >= 1;
    view.down = self->IsDeath;
    const Controls controls = Decide(view);
    stick->Inject(controls.stick);
    if (PressFire(controls.fire, static_cast<float>(engine.GetTime().time), m_LastPress)) {
        fire->pressed = true;
    } else if (!controls.fire) {
        fire->pressed = false;
    }
}

// Kept from frame to frame; looked for again only once it is gone or no longer this peer's.
PlayerMove* PlayerBot::OwnCharacter() {
    const auto own = [](const PlayerMove* character) {
        return character != nullptr && character->IsOwner() && character->IsClient();
    };
    if (own(m_Self.Get())) return m_Self.Get();
    // Cleared first, so a character no longer owned is not returned when the search finds none.
    m_Self.Reset();
    for (SceneObject* object : GetEngine().FindWithTag(tags::kPlayer)) {
        PlayerMove* character = object->GetComponent<PlayerMove>();
        if (own(character)) m_Self = MakeRef(character);
    }
    return m_Self.Get();
}

// Between presses a press not yet taken by the character stays, as a person's would.
bool PlayerBot::PressFire(bool wantsFire, float now, float& lastPress) {
    // The gap is about 0.167 seconds: after a press at 1.90, one at 2.00 is refused and one at
    // 2.07 accepted. A refusal leaves lastPress unchanged.
    if (!wantsFire || now - lastPress < 1.0f / kPressesPerSecond) return false;
    lastPress = now;
    return true;
}

}  // namespace arena
