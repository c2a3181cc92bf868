/*
 * Builds the recipe for a player character. MakePlayerTemplate returns a Template whose callback
 * fits out a given object with a controller, a body, network components, sounds and a tank put
 * together from primitive shapes. PlayerMove is added near the end, because it is handed
 * references to the parts made before it. The ring, the owner's marker and the carried crate start
 * inactive, and PlayerMove receives references to them.
 */
#include "app/player_template.h"

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/audio/sound_library.h"
#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/net/network_animator_link.h"
#include "platform/net/network_transform.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/animator.h"
#include "platform/render/particle_system.h"
#include "platform/render/shape_renderer.h"
#include "platform/render/shape_tint.h"
#include "platform/render/texture.h"
#include "player/player_look.h"
#include "player/player_move.h"
#include "rules/game_names.h"

namespace arena {

namespace {

const glm::vec4 kTreadColour{0.16f, 0.16f, 0.18f, 1.0f};
const glm::vec4 kBarrelColour{0.22f, 0.22f, 0.26f, 1.0f};
const glm::vec4 kSensorColour{0.85f, 0.90f, 0.95f, 1.0f};
const glm::vec4 kRingColour{1.0f, 0.92f, 0.02f, 1.0f};
// The local player's own marker: a band around the character, wider than the dead ring.
const glm::vec4 kOwnMarkerColour{0.45f, 1.0f, 0.85f, 1.0f};
const glm::vec4 kCrateColour{0.72f, 0.50f, 0.26f, 1.0f};
const glm::vec4 kCrateBandColour{0.50f, 0.33f, 0.16f, 1.0f};
// Where the name and the health bar sit above the character's feet on the screen.
const glm::vec2 kNameLabelOffset{-62.0f, 100.0f};
const glm::vec2 kResourceBarsOffset{-40.0f, 62.0f};
// Local to the character and just past the barrel's tip: with a box of unit size the barrel ends
// at z = 0.45 + 0.62 / 2 = 0.76, and this point lies 0.06 further on at the same height of 0.66.
const glm::vec3 kMuzzle{0.0f, 0.66f, 0.82f};

// Position and scale are relative to the parent, so a part moves and turns with the character, and
// a part of a part, such as the crate's band, follows its own parent.
SceneObject& AddPart(SceneObject& parent, const char* name, const glm::vec3& position, const glm::vec3& scale) {
    SceneObject& part = parent.GetEngine().CreateObject(name, &parent.transform);
    part.transform.localPosition = position;
    part.transform.localScale = scale;
    return part;
}

// Returns the renderer rather than the part, so callers can set its shadow and tint switches; they
// reach the part itself through Object().
ShapeRenderer& AddShape(SceneObject& parent, const char* name, Shape shape, const glm::vec3& position,
                        const glm::vec3& scale, const glm::vec4& colour) {
    return AddPart(parent, name, position, scale).AddComponent<ShapeRenderer>(shape, colour);
}

SoundSource& AddSound(SceneObject& object, std::shared_ptr<const SoundClip> clip, bool loop) {
    SoundSource& source = object.AddComponent<SoundSource>();
    source.clip = std::move(clip);
    source.loop = loop;
    return source;
}

}  // namespace

Template MakePlayerTemplate(const Template* bulletPrefab, const Template* missilePrefab) {
    // Made once, outside the callback, so that the characters built from this template share the
    // textures instead of each creating a pair.
    const std::shared_ptr<const Texture> barFrame = Texture::Solid(glm::vec4(1.0f));
    const std::shared_ptr<const Texture> barFill = Texture::Solid(glm::vec4(1.0f));
    // Captures by value, because the callback runs after this function has returned. For the two
    // prefabs only the pointers are copied, so the templates they point to must outlive this one.
    return Template(PlayerTemplateTuning::kName, [=](SceneObject& object) {
        Engine& engine = object.GetEngine();
        const SoundLibrary& sounds = engine.PerEngine<SoundLibrary>();
        object.tag = tags::kPlayer;
        object.AddComponent<ReplicatedObject>();

        CharacterController& controller = object.AddComponent<CharacterController>();
        controller.radius = PlayerTemplateTuning::kControllerRadius;
        controller.height = PlayerTemplateTuning::kControllerHeight;
        // Half the height up, 0.6 for a height of 1.2, which puts the controller's lower end at
        // the object's origin, where the feet are.
        controller.center = glm::vec3(0.0f, 0.5f * PlayerTemplateTuning::kControllerHeight, 0.0f);
        // Kinematic: the character is moved by its controller alone, but blasts find a body.
        RigidBody& body = object.AddComponent<RigidBody>();
        body.isKinematic = true;
        body.useGravity = false;

        Animator& animator = object.AddComponent<Animator>();
        NetworkAnimatorLink& animatorLink = object.AddComponent<NetworkAnimatorLink>();
        // The two callbacks keep a Ref and resolve it on each call, so a call that arrives once
        // the animator is gone does nothing instead of using a dangling pointer.
        const Ref<Animator> pose = MakeRef(&animator);
        animatorLink.setBool = [pose](const std::string& parameter, bool value) {
            if (Animator* target = pose.Get()) target->SetBool(parameter, value);
        };
        animatorLink.play = [pose](const std::string& state) {
            if (Animator* target = pose.Get()) target->Play(state);
        };
        // The server refuses an owner's state that walks faster than the boosted character can.
        using Tuning = PlayerTemplateTuning;
        // Uses the same product as the walk itself: (125 + 30 x 2) x 0.02 s = 3.7 units per
        // second. A new boost, or more of them overlapping, has to be counted here too, or the
        // server would refuse honest movement.
        object.AddComponent<NetworkTransform>().maxSpeed =
            (Tuning::kMoveSpeed + Tuning::kBoostSpeed * Tuning::kOverlappingBoosts) * engine.GetTime().fixedDeltaTime;

        SoundSource& fireAudio = AddSound(object, sounds.fire, false);
        SoundSource& damageAudio = AddSound(object, sounds.damage, false);
        // The footsteps are the one looping source, so they go on until stopped; the others play
        // their clip once.
        SoundSource& moveAudio = AddSound(object, sounds.footsteps, true);
        SoundSource& prizeAudio = AddSound(object, sounds.prize, false);

        PlayerLook& look = object.AddComponent<PlayerLook>();
        ShapeRenderer& hull = AddShape(object, "Hull", Shape::Box, {0.0f, 0.36f, 0.0f}, {0.8f, 0.34f, 0.95f}, glm::vec4(1.0f));
        AddShape(object, "Left Tread", Shape::Box, {-0.46f, 0.19f, 0.0f}, {0.18f, 0.38f, 1.05f}, kTreadColour);
        AddShape(object, "Right Tread", Shape::Box, {0.46f, 0.19f, 0.0f}, {0.18f, 0.38f, 1.05f}, kTreadColour);
        ShapeRenderer& turret =
            AddShape(object, "Turret", Shape::Cylinder, {0.0f, 0.65f, -0.05f}, {0.52f, 0.12f, 0.52f}, glm::vec4(1.0f));
        AddShape(object, "Sensor", Shape::Sphere, {0.0f, 0.86f, -0.08f}, glm::vec3(0.26f), kSensorColour);
        AddShape(object, "Barrel", Shape::Box, {0.0f, 0.66f, 0.45f}, {0.12f, 0.12f, 0.62f}, kBarrelColour);
        // Only the hull and the turret are handed over for painting, and both start out white.
        // Treads, sensor and barrel keep the fixed colours given above.
        look.paintedParts = {MakeRef(&hull), MakeRef(&turret)};

        SceneObject& muzzle = AddPart(object, "Gun", kMuzzle, glm::vec3(1.0f));
        // A flat disc at the feet. It casts no shadow, is left out of tinting so that it keeps its
        // own colour, and stays hidden until it is activated through the reference in PlayerMove.
        ShapeRenderer& ring = AddShape(object, "Ring", Shape::Cylinder, {0.0f, 0.03f, 0.0f}, {1.4f, 0.015f, 1.4f}, kRingColour);
        ring.castShadows = false;
        ring.tinted = false;
        ring.Object().SetActive(false);

        ShapeRenderer& marker =
            AddShape(object, "Own Marker", Shape::Ring, {0.0f, 0.04f, 0.0f}, {1.9f, 1.0f, 1.9f}, kOwnMarkerColour);
        marker.castShadows = false;
        marker.tinted = false;
        marker.Object().SetActive(false);
        // Box and band hang under one parent, so a single SetActive shows or hides the whole load.
        // The band is 0.46 wide against the box's 0.44 and so stands out 0.01 on each side; equal
        // sizes would make their faces flicker.
        SceneObject& crate = AddPart(object, "Carried Chips", {0.0f, 0.62f, -0.3f}, glm::vec3(1.0f));
        AddShape(crate, "Crate", Shape::Box, {0.0f, 0.22f, 0.0f}, glm::vec3(0.44f), kCrateColour);
        AddShape(crate, "Crate Band", Shape::Box, {0.0f, 0.22f, 0.0f}, {0.46f, 0.1f, 0.46f}, kCrateBandColour);
        crate.SetActive(false);
        SceneObject& smoke = AddPart(object, "Wreck Smoke", {0.0f, 0.8f, 0.0f}, glm::vec3(1.0f));
        ParticleSystem& puffs = smoke.AddComponent<ParticleSystem>(ParticleBurst::Smoke());
        // Keeps the smoke from starting as soon as the character becomes active; it has to be
        // started through the reference that PlayerMove gets below.
        puffs.playOnActivate = false;
        ShapeTint& tint = object.AddComponent<ShapeTint>();

        PlayerMove& move = object.AddComponent<PlayerMove>();
        const Ref<PlayerMove> health = MakeRef(&move);
        // Reads the health afresh at each call instead of storing a copy. If PlayerMove is gone,
        // the tint sees a health of 0.
        tint.watchedHealth = [health] {
            const PlayerMove* watched = health.Get();
            return watched != nullptr ? watched->Health.Value() : 0;
        };
        // From here on PlayerMove is wired to what was built above. A part added later must be
        // created before this block and assigned in it, since nothing here looks parts up by name.
        move.m_OwnMarker = marker.Object().SelfRef();
        move.m_Tint = MakeRef(&tint);
        move.m_WreckSmoke = MakeRef(&puffs);
        move.m_CarriedLook = crate.SelfRef();
        move.bulletPrefab = bulletPrefab;
        move.missilePrefab = missilePrefab;
        move.gun = muzzle.SelfRef();
        move._ring = ring.Object().SelfRef();
        move.m_MoveSpeed = PlayerTemplateTuning::kMoveSpeed;
        move.fireAudio = MakeRef(&fireAudio);
        move._fire = sounds.fire;
        // The pick, score and die clips have no source of their own on this object; PlayerMove
        // gets the bare clips.
        move._pick = sounds.pick;
        move.damageAudio = MakeRef(&damageAudio);
        move.moveAudio = MakeRef(&moveAudio);
        move.prizeAudio = MakeRef(&prizeAudio);
        move._prize = sounds.prize;
        move._score = sounds.score;
        move._die = sounds.die;
        move.m_NameLabelOffset = kNameLabelOffset;
        move.m_ResourceBarsOffset = kResourceBarsOffset;
        move.m_Box = barFrame;
        move.m_Box1 = barFill;
        move.m_PitchRange = PlayerTemplateTuning::kPitchRange;
    });
}

}  // namespace arena
