/*
 * Lets a character pick up, carry, throw and push boxes of chips. The owner's copy finds a chip by
 * ray or by contact and sends its network id; the pickup and push handlers look that id up again
 * and check tag and distance before they change anything. A pickup parents the box's chips to the
 * character, and the drop reads them back from the character's children, so the parenting records
 * what is carried. m_HasPicked decides whether the pick button asks for a pickup or a drop.
 */
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/net/network_runtime.h"
#include "platform/net/network_transform.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/controller_contact.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/shape_renderer.h"
#include "player/player_calls.h"
#include "player/player_move.h"
#include "rules/game_names.h"
#include "world/box.h"
#include "world/breakable.h"

namespace arena {

namespace {

// NaN compares false with any limit, so a range test alone would let it through; PushServerRpc
// asks this first.
bool Finite(const glm::vec3& value) { return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z); }

// snprintf cuts the text to 95 characters and a terminator, so huge coordinates shorten the log
// text instead of overrunning the buffer.
std::string VectorText(const glm::vec3& value) {
    char text[96];
    std::snprintf(text, sizeof(text), "(%.2f, %.2f, %.2f)", value.x, value.y, value.z);
    return text;
}

}  // namespace

void PlayerMove::Pick() {
    if (SoundSource* audio = fireAudio.Get()) {
        audio->clip = _pick;
        audio->Play();
    }
    // The flag changes in the server handlers below, not here, so a second press before the new
    // value arrives repeats the same request.
    if (m_HasPicked.Value()) {
        SendServerRpc(player_calls::kDropObjServerRpc);
        return;
    }
    Engine& engine = GetEngine();
    PhysicsWorld* world = engine.GetSystem<PhysicsWorld>();
    if (world == nullptr) return;
    const int layer = engine.GetLayers().NameToLayer(layers::kBox1);
    // A negative layer cast to unsigned would be a shift count far beyond the mask's width, which
    // is undefined.
    if (layer < 0) return;
    const Transform& transform = GetTransform();
    const glm::vec3 origin = transform.Position() + glm::vec3(0.0f, kPickRayHeight, 0.0f);
    // The mask has a single bit set: layer 8, for example, gives 256.
    const std::optional<RaycastHit> hit =
        world->RayCast(origin, transform.Forward(), kPickReach, 1u << static_cast<unsigned>(layer), false);
    if (!hit || hit->collider == nullptr) return;
    const Breakable* chip = hit->collider->Object().GetComponent<Breakable>();
    if (chip == nullptr) return;
    const std::uint64_t chipId = chip->NetworkObjectId();
    engine.GetLog().Info(std::to_string(chipId));
    SendServerRpc(player_calls::kPickupObjServerRpc, chipId);
}

// The first text holds the call name alone; client and reason, which vary, go into the second. The
// handlers here ignore the result and return by themselves.
bool PlayerMove::Refuse(const char* call, const std::string& why) const {
    GetEngine().GetLog().WarningLimited(std::string("Refused ") + call,
                                        std::string("Refused ") + call + " from client " +
                                            std::to_string(OwnerClientId()) + ": " + why);
    return false;
}

// Resolves an id sent by a client to a scene object, or null if it is gone, has the wrong tag or
// is too far off. Callers just return on null, since the refusals are already logged here.
SceneObject* PlayerMove::Reachable(const char* call, std::uint64_t id, const char* tag, float reach) const {
    NetworkRuntime* runtime = Runtime();
    ReplicatedObject* found = runtime != nullptr ? runtime->FindSpawned(id) : nullptr;
    // Gone meanwhile: a race of honest play, so nothing to log.
    if (found == nullptr) return nullptr;
    SceneObject& object = found->Object();
    if (!object.CompareTag(tag)) {
        Refuse(call, "object " + std::to_string(id) + " is not what this call is for");
        return nullptr;
    }
    // Measured against the recent path as well as the present position, because the character may
    // have walked on while the request travelled.
    if (DistanceFromPath(object.transform.Position()) > reach + kLagReach) {
        Refuse(call, "object " + std::to_string(id) + " is out of the character's reach");
        return nullptr;
    }
    return &object;
}

// The id names one chip, but the whole box is taken: the chip's _parnet leads to the box, and the
// box's m_GoList to its chips.
void PlayerMove::PickupObjServerRpc(std::uint64_t objToPickupID) {
    constexpr const char* kCall = "PickupObjServerRpc";
    if (IsDeath) {
        Refuse(kCall, "the character is dead");
        return;
    }
    SceneObject* found = Reachable(kCall, objToPickupID, tags::kBox1, kChipReach);
    if (found == nullptr) return;
    const Breakable* picked = found->GetComponent<Breakable>();
    SceneObject* boxObject = picked != nullptr ? picked->_parnet.Get() : nullptr;
    if (boxObject == nullptr) return;
    // A client may ask to pick as often as it likes, also while it carries: rate limited.
    GetEngine().GetLog().WriteLimited(LogLevel::Info, "Picked box", VectorText(boxObject->transform.Position()));
    // A carried chip has a character as its _parnet, set in the loop below, so this ends a second
    // pick of a box already held.
    if (boxObject->CompareTag(tags::kPlayer)) return;
    Box* box = boxObject->GetComponent<Box>();
    if (box == nullptr) return;
    Transform& carrier = GetTransform();
    const glm::vec3 carryPoint = carrier.Position() + glm::vec3(0.0f, kCarryHeight, 0.0f);
    for (const Ref<SceneObject>& entry : box->m_GoList) {
        SceneObject* chipObject = entry.Get();
        Breakable* chip = chipObject != nullptr ? chipObject->GetComponent<Breakable>() : nullptr;
        if (chip == nullptr) continue;
        chip->_parnet = Object().SelfRef();
        if (RigidBody* body = chipObject->GetComponent<RigidBody>()) body->isKinematic = true;
        // The chips share one point: with a carry height of 2 and the character at (3, 0, 4), each
        // goes to (3, 2, 4).
        chipObject->transform.SetPosition(carryPoint);
        chipObject->transform.SetParent(&carrier, true);
        // Relative to the carrier a chip stays put while the character walks; the drop switches
        // back to world space.
        if (NetworkTransform* sync = chipObject->GetComponent<NetworkTransform>()) sync->SetInLocalSpace(true);
    }
    m_HasPicked.SetValue(true);
    m_PickedUpObj = MakeRef(boxObject->GetComponent<ReplicatedObject>());
}

void PlayerMove::DropObjServerRpc() {
    if (ReplicatedObject* boxNetwork = m_PickedUpObj.Get()) {
        SceneObject& boxObject = boxNetwork->Object();
        Transform& carrier = GetTransform();
        // Gathered first because SetParent below changes the carrier's children, which must not
        // happen while looping over them.
        std::vector<SceneObject*> chips;
        for (Transform* child : carrier.Children()) {
            if (child->Object().CompareTag(tags::kBox1)) chips.push_back(&child->Object());
        }
        if (Box* box = boxObject.GetComponent<Box>()) {
            // The list is rebuilt from what is still carried: if five chips were picked up and two
            // are gone since, three remain.
            box->m_GoList.clear();
            for (SceneObject* chip : chips) box->m_GoList.push_back(chip->SelfRef());
        }
        Log& log = GetEngine().GetLog();
        log.Info("box剩余：" + std::to_string(chips.size()));
        const glm::vec3 throwVelocity = carrier.Forward() * kThrowSpeed;
        for (SceneObject* chip : chips) {
            RigidBody* body = chip->GetComponent<RigidBody>();
            if (body != nullptr) body->isKinematic = false;
            if (NetworkTransform* sync = chip->GetComponent<NetworkTransform>()) sync->SetInLocalSpace(false);
            chip->transform.SetParent(nullptr, true);
            log.Info("去掉父物体后坐标：" + VectorText(chip->transform.Position()));
            // Pointing back at the box lets PickupObjServerRpc find it again from this chip.
            if (Breakable* breakable = chip->GetComponent<Breakable>()) breakable->_parnet = boxObject.SelfRef();
            if (body != nullptr) body->SetVelocity(throwVelocity);
            log.Info("更新后坐标：" + VectorText(chip->transform.Position()));
        }
        // OnPresent hides the shapes of carried chips. This shows the chips' own shapes at once;
        // child shapes come back in the next OnPresent.
        for (SceneObject* chip : chips) {
            if (ShapeRenderer* renderer = chip->GetComponent<ShapeRenderer>()) renderer->enabled = true;
        }
        m_PickedUpObj.Reset();
    }
    // Outside the block above, so the flag clears even when the box is gone; otherwise the button
    // would go on asking for drops.
    m_HasPicked.SetValue(false);
}

void PlayerMove::OnControllerContact(const ControllerContact& contact) {
    if (!OwnsThisCopy() || contact.collider == nullptr) return;
    const SceneObject& touched = contact.collider->Object();
    if (!touched.CompareTag(tags::kBox1) || IsDeath) return;
    const Breakable* chip = touched.GetComponent<Breakable>();
    if (chip == nullptr) return;
    // The vertical part is dropped because PushServerRpc refuses it. With a force of 2, direction
    // (0.6, -0.5, 0.8) sends (1.2, 0, 1.6), whose length is exactly 2.
    const glm::vec3 push(contact.moveDirection.x * m_PushForce, 0.0f, contact.moveDirection.z * m_PushForce);
    SendServerRpc(player_calls::kPushServerRpc, push, static_cast<std::uint64_t>(chip->NetworkObjectId()));
}

// Checks the push against this copy's own m_PushForce, with slack for float rounding: a force of 2
// allows lengths up to 2.0021.
void PlayerMove::PushServerRpc(const glm::vec3& dir, std::uint64_t objToPickupID) {
    constexpr const char* kCall = "PushServerRpc";
    // The owner sends its horizontal move direction times the push force.
    if (!Finite(dir) || dir.y != 0.0f || glm::length(dir) > m_PushForce * 1.001f + 1e-4f) {
        Refuse(kCall, "the push is stronger than the character pushes");
        return;
    }
    if (IsDeath) {
        Refuse(kCall, "the character is dead");
        return;
    }
    SceneObject* found = Reachable(kCall, objToPickupID, tags::kBox1, kChipReach);
    if (found == nullptr) return;
    if (Breakable* chip = found->GetComponent<Breakable>()) chip->PushServerRpc(dir);
}

}  // namespace arena
