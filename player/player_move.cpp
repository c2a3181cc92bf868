#include "player/player_move.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "combat/bullet_type.h"
#include "combat/player_bullet.h"
#include "match/game_manager.h"
#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"
#include "platform/core/euler.h"
#include "platform/core/scene_object.h"
#include "platform/net/network_animator_link.h"
#include "platform/net/network_runtime.h"
#include "platform/net/remote_call_table.h"
#include "platform/net/replicated_object.h"
#include "platform/net/network_transform.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/controller_contact.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/animator.h"
#include "platform/render/camera.h"
#include "platform/render/shape_renderer.h"
#include "platform/ui/gui_pass.h"
#include "platform/ui/joystick.h"
#include "player/joy_button.h"
#include "pools/network_object_pool.h"
#include "world/box.h"
#include "world/breakable.h"
#include "world/eat_able.h"

namespace arena {

namespace {

constexpr std::int32_t kGeneral = static_cast<std::int32_t>(BulletType::general);
constexpr std::int32_t kMissile = static_cast<std::int32_t>(BulletType::missile);
constexpr const char* kRunParameter = "isRun";
constexpr const char* kFireState = "fire";
constexpr const char* kPlayerTag = "Player";
constexpr const char* kChipTag = "Box1";
constexpr const char* kChipLayer = "Box1";
constexpr const char* kPrizeTag = "Prize";
const glm::vec3 kNetworkSpawnPosition(0.0f, 0.0f, -6.0f);
const glm::vec3 kWorldUp(0.0f, 1.0f, 0.0f);
const glm::vec4 kDeadNameColour(1.0f, 0.92156863f, 0.015686275f, 1.0f);
const glm::vec4 kAliveNameColour(1.0f, 1.0f, 1.0f, 1.0f);
const glm::vec4 kBarFrameTint(0.5f, 0.5f, 0.5f, 1.0f);
const glm::vec4 kBarFillTint(1.0f, 0.0f, 0.0f, 1.0f);
constexpr float kNameFontSize = 30.0f;
constexpr float kNameWidth = 300.0f;
constexpr float kNameHeight = 30.0f;
constexpr float kBarFrameWidth = 82.0f;
constexpr float kBarFrameHeight = 15.0f;
constexpr float kBarFillHeight = 13.0f;
constexpr float kBarPixelsPerHealth = 8.0f;

std::string VectorText(const glm::vec3& value) {
    char text[96];
    std::snprintf(text, sizeof(text), "(%.2f, %.2f, %.2f)", value.x, value.y, value.z);
    return text;
}

// Turns current toward target by at most maxRadians, keeping current's length. A target of no
// length leaves current as it is.
glm::vec3 RotateTowards(const glm::vec3& current, const glm::vec3& target, float maxRadians) {
    const float currentLength = glm::length(current);
    const float targetLength = glm::length(target);
    if (currentLength < 1e-6f || targetLength < 1e-6f) return current;
    const glm::vec3 from = current / currentLength;
    const glm::vec3 to = target / targetLength;
    const float angle = std::acos(std::clamp(glm::dot(from, to), -1.0f, 1.0f));
    if (angle <= maxRadians) return to * currentLength;
    glm::vec3 axis = glm::cross(from, to);
    if (glm::length(axis) < 1e-6f) {
        // Opposite directions: any perpendicular axis will do; prefer turning about up.
        axis = std::abs(glm::dot(from, kWorldUp)) < 0.99f ? kWorldUp : glm::vec3(1.0f, 0.0f, 0.0f);
    }
    return glm::angleAxis(maxRadians, glm::normalize(axis)) * current;
}

}  // namespace

void PlayerMove::RegisterRemoteCalls(Engine& engine) {
    RemoteCallTable& calls = engine.PerEngine<RemoteCallTable>();
    if (calls.Contains(kSetHealthServerRpc)) return;
    calls.RegisterServerRpc<PlayerMove>(kSetCharacterEnabledServerRpc, true,
                                        [](PlayerMove& self) { self.SetCharacterEnabledServerRpc(); });
    calls.RegisterClientRpc<PlayerMove, glm::vec3>(
        kSetSpawnClientRpc, [](PlayerMove& self, const glm::vec3& position) { self.SetSpawnClientRpc(position); });
    calls.RegisterServerRpc<PlayerMove, std::uint64_t>(
        kPickupObjServerRpc, true, [](PlayerMove& self, std::uint64_t id) { self.PickupObjServerRpc(id); });
    calls.RegisterServerRpc<PlayerMove>(kDropObjServerRpc, true, [](PlayerMove& self) { self.DropObjServerRpc(); });
    calls.RegisterServerRpc<PlayerMove, glm::vec3, glm::vec3, std::int32_t>(
        kFireServerRpc, true,
        [](PlayerMove& self, const glm::vec3& pos, const glm::vec3& rota, std::int32_t type) {
            self.FireServerRpc(pos, rota, type);
        });
    calls.RegisterServerRpc<PlayerMove, bool>(kRunServerRpc, true,
                                              [](PlayerMove& self, bool isRun) { self.RunServerRpc(isRun); });
    calls.RegisterClientRpc<PlayerMove>(kNotifyGameOverClientRpc,
                                        [](PlayerMove& self) { self.NotifyGameOverClientRpc(); });
    calls.RegisterServerRpc<PlayerMove, glm::vec3, std::uint64_t>(
        kPushServerRpc, true,
        [](PlayerMove& self, const glm::vec3& dir, std::uint64_t id) { self.PushServerRpc(dir, id); });
    calls.RegisterServerRpc<PlayerMove, std::uint64_t>(
        kDestroyPrizeServerRpc, true, [](PlayerMove& self, std::uint64_t id) { self.DestroyPrizeServerRpc(id); });
    calls.RegisterServerRpc<PlayerMove, std::int32_t>(
        kSetHealthServerRpc, true, [](PlayerMove& self, std::int32_t health) { self.SetHealthServerRpc(health); });
}

PlayerMove::PlayerMove()
    : m_HasPicked(*this, false), Health(*this, kFullHealth), Score(*this, 0), PlayerName(*this, FixedText32()) {}

// ---- Spawn, hook-up to the match controller, placement ----

void PlayerMove::OnCreate() {
    RegisterRemoteCalls(GetEngine());
    GetEngine().GetLog().Info("player move Awake");
    animator = MakeRef(Object().GetComponent<Animator>());
}

void PlayerMove::OnNetSpawn() {
    Engine& engine = GetEngine();
    Log& log = engine.GetLog();
    log.Info(std::string("player move OnNetworkSpawn,is server:") + (IsServer() ? "True" : "False"));
    log.Info("owner Client id:" + std::to_string(OwnerClientId()));
    if (SoundSource* audio = fireAudio.Get()) m_OriginalPitch = audio->pitch;
    GetTransform().SetPosition(kNetworkSpawnPosition);
    m_ScoreToken = Score.onValueChanged.Subscribe(
        [this](const std::int32_t& previous, const std::int32_t& current) { OnScoreChanged(previous, current); });
    m_HealthToken = Health.onValueChanged.Subscribe(
        [this](const std::int32_t& previous, const std::int32_t& current) { OnHealthChanged(previous, current); });
    if (IsServer()) {
        PlayerName.SetValue(FixedText32("Player " + std::to_string(OwnerClientId())));
        m_OwnerRPCParams.targetClientIds = std::vector<ClientId>{OwnerClientId()};
    }
    // Every newly loaded game scene brings a controller whose controls the owner must take, so
    // the character listens for readiness also when a controller is already there.
    m_ReadyToken = GameManager::OnSingletonReady(engine).Subscribe([this] { SubscribeToDelegatesAndUpdateValues(); });
    m_ListensForReady = true;
    if (GameManager::Singleton(engine) != nullptr) {
        log.Info("gamemanager singleton true");
        SubscribeToDelegatesAndUpdateValues();
    } else {
        log.Info("gamemanager singleton false");
    }
}

void PlayerMove::OnNetDespawn() { Unsubscribe(); }

void PlayerMove::OnDestroyed() { Unsubscribe(); }

void PlayerMove::Unsubscribe() {
    Score.onValueChanged.Unsubscribe(m_ScoreToken);
    Health.onValueChanged.Unsubscribe(m_HealthToken);
    Engine& engine = GetEngine();
    if (m_ListensForGameStart) GameManager::OnGameStart(engine).Unsubscribe(m_GameStartToken);
    if (m_ListensForReady) GameManager::OnSingletonReady(engine).Unsubscribe(m_ReadyToken);
    m_ListensForGameStart = false;
    m_ListensForReady = false;
}

void PlayerMove::SubscribeToDelegatesAndUpdateValues() {
    GetEngine().GetLog().Info("Player move:SubscribeToDelegatesAndUpdateValues");
    m_CharacterController = MakeRef(Object().GetComponent<CharacterController>());
    if (!IsClient() || !IsOwner()) return;
    GameManager* match = GameManager::Singleton(GetEngine());
    if (match == nullptr) return;
    SceneObject* stick = match->joystick.Get();
    SceneObject* fire = match->joyButton.Get();
    SceneObject* pick = match->pickButton.Get();
    joystick = MakeRef(stick != nullptr ? stick->GetComponent<Joystick>() : nullptr);
    joyButton = MakeRef(fire != nullptr ? fire->GetComponent<JoyButton>() : nullptr);
    pickButton = MakeRef(pick != nullptr ? pick->GetComponent<JoyButton>() : nullptr);
}

void PlayerMove::OnStart() {
    Engine& engine = GetEngine();
    engine.GetLog().Info("player move Start");
    const bool controllerExists = GameManager::Singleton(engine) != nullptr;
    m_GameStartToken = GameManager::OnGameStart(engine).Subscribe([this] { OnGameStart(); });
    m_ListensForGameStart = true;
    if (controllerExists) OnGameStart();
}

void PlayerMove::OnGameStart() {
    Engine& engine = GetEngine();
    engine.GetLog().Info("on game start ");
    _isGameOver = false;
    GameManager* match = GameManager::Singleton(engine);
    if (match == nullptr) return;
    if (IsServer()) {
        if (SceneObject* point = match->ConsumeNextSpawnPoint()) {
            SendClientRpcTo(kSetSpawnClientRpc, m_OwnerRPCParams, point->transform.Position());
        }
    }
    if (IsOwner()) match->SetScore(Score.Value());
}

void PlayerMove::SetSpawnClientRpc(const glm::vec3& position) {
    CharacterController* controller = m_CharacterController.Get();
    if (controller != nullptr) controller->enabled = false;
    GetTransform().SetPosition(position);
    GetTransform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (controller != nullptr) controller->enabled = true;
    Object().SetActive(true);
}

void PlayerMove::SetCharacterEnabledServerRpc() {
    if (CharacterController* controller = m_CharacterController.Get()) controller->enabled = true;
}

Routine PlayerMove::Charactor() {
    co_await WaitSeconds{2.0f};
    GetEngine().GetLog().Info("charactor 允许");
    if (CharacterController* controller = m_CharacterController.Get()) controller->enabled = true;
}

// ---- Movement ----

void PlayerMove::OnFixedStep() {
    if (_isGameOver || !IsOwner()) return;
    Move();
}

void PlayerMove::Move() {
    Joystick* stick = joystick.Get();
    CharacterController* controller = m_CharacterController.Get();
    if (stick == nullptr || controller == nullptr) return;
    m_V = stick->Vertical();
    m_H = stick->Horizontal();
    const Animator* pose = animator.Get();
    const bool running = pose != nullptr && pose->GetBool(kRunParameter);
    SoundSource* footsteps = moveAudio.Get();
    if (m_V == 0.0f && m_H == 0.0f) {
        if (footsteps != nullptr && footsteps->IsPlaying()) footsteps->Stop();
        if (running) SendServerRpc(kRunServerRpc, false);
        return;
    }
    if (footsteps != nullptr && !footsteps->IsPlaying()) footsteps->Play();
    const glm::vec3 stickDirection(m_H, 0.0f, m_V);
    const float stickLength = glm::length(stickDirection);
    _movement = stickLength > 0.00001f ? stickDirection / stickLength : glm::vec3(0.0f);

    const float step = GetEngine().GetTime().fixedDeltaTime;
    Transform& transform = GetTransform();
    const glm::vec3 facing = RotateTowards(transform.Forward(), _movement, kTurnRate * step);
    const glm::vec3 flat(facing.x, 0.0f, facing.z);
    if (glm::length(flat) > 1e-6f) {
        _rotation = glm::quatLookAtLH(glm::normalize(flat), kWorldUp);
        transform.SetRotation(_rotation);
    }
    if (!running) SendServerRpc(kRunServerRpc, true);
    _speed = std::sqrt(m_H * m_H + m_V * m_V) * m_MoveSpeed;
    if (IsDeath) _speed *= 0.5f;
    controller->MoveWithGravity(transform.Forward() * step * _speed);
}

void PlayerMove::RunServerRpc(bool isRun) {
    if (NetworkAnimatorLink* link = AnimatorLink()) {
        link->SetBool(kRunParameter, isRun);
    } else if (Animator* pose = animator.Get()) {
        pose->SetBool(kRunParameter, isRun);
    }
}

Routine PlayerMove::Speed(float speed) {
    co_await WaitSeconds{kBoostSeconds};
    m_MoveSpeed -= speed;
}

NetworkAnimatorLink* PlayerMove::AnimatorLink() const { return Object().GetComponent<NetworkAnimatorLink>(); }

// ---- Weapons and the per-frame button steps ----

void PlayerMove::OnFrame() {
    if (_isGameOver || !IsOwner() || IsDeath) return;
    const SceneObject* lastShot = m_MyBullet.Get();
    JoyButton* fire = joyButton.Get();
    if ((lastShot == nullptr || !lastShot->ActiveInHierarchy()) && fire != nullptr && fire->pressed) {
        fire->pressed = false;
        Fire1();
    }
    JoyButton* pick = pickButton.Get();
    if (pick != nullptr && pick->pressed) {
        pick->pressed = false;
        Pick();
    }
}

void PlayerMove::Fire1() {
    const SceneObject* muzzle = gun.Get();
    const glm::vec3 pos = muzzle != nullptr ? muzzle->transform.Position() : GetTransform().Position();
    const glm::vec3 rota = GetTransform().EulerAngles();
    std::int32_t type = kGeneral;
    if (_missileNum >= 1) {
        --_missileNum;
        type = kMissile;
    } else {
        if (SoundSource* audio = fireAudio.Get()) {
            audio->clip = _fire;
            audio->pitch = GetEngine().GetRandom().Range(m_OriginalPitch - m_PitchRange, m_OriginalPitch + m_PitchRange);
            audio->Play();
        }
        _missileNum = 0;
    }
    SendServerRpc(kFireServerRpc, pos, rota, type);
}

void PlayerMove::FireServerRpc(const glm::vec3& pos, const glm::vec3& rota, std::int32_t type) { Fire(pos, rota, type); }

void PlayerMove::Fire(const glm::vec3& pos, const glm::vec3& rota, std::int32_t type) {
    // Our own sender asks for bullets and missiles only; anything else is not a projectile.
    if (type != kMissile && type != kGeneral) {
        GetEngine().GetLog().Error("Fire request with unknown projectile type " + std::to_string(type) + " ignored");
        return;
    }
    if (NetworkAnimatorLink* link = AnimatorLink()) {
        link->Play(kFireState);
    } else if (Animator* pose = animator.Get()) {
        pose->Play(kFireState);
    }
    const Template* prefab = type == kMissile ? missilePrefab : bulletPrefab;
    NetworkObjectPool* pool = NetworkObjectPool::Singleton(GetEngine());
    if (prefab == nullptr || pool == nullptr) return;
    ReplicatedObject* shot = pool->GetNetworkObject(*prefab, pos, QuatFromEuler(rota));
    if (shot == nullptr) return;
    m_MyBullet = MakeRef(&shot->Object());
    if (PlayerBullet* projectile = shot->Object().GetComponent<PlayerBullet>()) projectile->m_Player = MakeRef(this);
    shot->SpawnWithOwnership(OwnerClientId(), true);
}

// ---- Carrying, pushing and prizes ----

void PlayerMove::Pick() {
    if (SoundSource* audio = fireAudio.Get()) {
        audio->clip = _pick;
        audio->Play();
    }
    if (m_HasPicked.Value()) {
        SendServerRpc(kDropObjServerRpc);
        return;
    }
    Engine& engine = GetEngine();
    PhysicsWorld* world = engine.GetSystem<PhysicsWorld>();
    if (world == nullptr) return;
    const int layer = engine.GetLayers().NameToLayer(kChipLayer);
    if (layer < 0) return;
    const Transform& transform = GetTransform();
    const glm::vec3 origin = transform.Position() + glm::vec3(0.0f, kPickRayHeight, 0.0f);
    const std::optional<RaycastHit> hit =
        world->RayCast(origin, transform.Forward(), kPickReach, 1u << static_cast<unsigned>(layer), false);
    if (!hit || hit->collider == nullptr) return;
    const Breakable* chip = hit->collider->Object().GetComponent<Breakable>();
    if (chip == nullptr) return;
    const std::uint64_t chipId = chip->NetworkObjectId();
    engine.GetLog().Info(std::to_string(chipId));
    SendServerRpc(kPickupObjServerRpc, chipId);
}

void PlayerMove::PickupObjServerRpc(std::uint64_t objToPickupID) {
    NetworkRuntime* runtime = Runtime();
    ReplicatedObject* found = runtime != nullptr ? runtime->FindSpawned(objToPickupID) : nullptr;
    if (found == nullptr) return;
    const Breakable* picked = found->Object().GetComponent<Breakable>();
    SceneObject* boxObject = picked != nullptr ? picked->_parnet.Get() : nullptr;
    if (boxObject == nullptr) return;
    GetEngine().GetLog().Info(VectorText(boxObject->transform.Position()));
    if (boxObject->CompareTag(kPlayerTag)) return;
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
        chipObject->transform.SetPosition(carryPoint);
        chipObject->transform.SetParent(&carrier, true);
        if (NetworkTransform* sync = chipObject->GetComponent<NetworkTransform>()) sync->SetInLocalSpace(true);
    }
    m_HasPicked.SetValue(true);
    m_PickedUpObj = MakeRef(boxObject->GetComponent<ReplicatedObject>());
}

void PlayerMove::DropObjServerRpc() {
    if (ReplicatedObject* boxNetwork = m_PickedUpObj.Get()) {
        SceneObject& boxObject = boxNetwork->Object();
        Transform& carrier = GetTransform();
        std::vector<SceneObject*> chips;
        for (Transform* child : carrier.Children()) {
            if (child->Object().CompareTag(kChipTag)) chips.push_back(&child->Object());
        }
        if (Box* box = boxObject.GetComponent<Box>()) {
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
            if (Breakable* breakable = chip->GetComponent<Breakable>()) breakable->_parnet = boxObject.SelfRef();
            if (body != nullptr) body->SetVelocity(throwVelocity);
            log.Info("更新后坐标：" + VectorText(chip->transform.Position()));
        }
        for (SceneObject* chip : chips) {
            if (ShapeRenderer* renderer = chip->GetComponent<ShapeRenderer>()) renderer->enabled = true;
        }
        m_PickedUpObj.Reset();
    }
    m_HasPicked.SetValue(false);
}

void PlayerMove::OnControllerContact(const ControllerContact& contact) {
    if (!IsOwner() || contact.collider == nullptr) return;
    const SceneObject& touched = contact.collider->Object();
    if (!touched.CompareTag(kChipTag) || IsDeath) return;
    const Breakable* chip = touched.GetComponent<Breakable>();
    if (chip == nullptr) return;
    const glm::vec3 push(contact.moveDirection.x * m_PushForce, 0.0f, contact.moveDirection.z * m_PushForce);
    SendServerRpc(kPushServerRpc, push, static_cast<std::uint64_t>(chip->NetworkObjectId()));
}

void PlayerMove::PushServerRpc(const glm::vec3& dir, std::uint64_t objToPickupID) {
    NetworkRuntime* runtime = Runtime();
    ReplicatedObject* found = runtime != nullptr ? runtime->FindSpawned(objToPickupID) : nullptr;
    if (found == nullptr) return;
    if (Breakable* chip = found->Object().GetComponent<Breakable>()) chip->PushServerRpc(dir);
}

void PlayerMove::OnTriggerContact(Collider& other) {
    if (!IsOwner()) return;
    SceneObject& touched = other.Object();
    if (!touched.CompareTag(kPrizeTag)) return;
    if (SoundSource* audio = prizeAudio.Get()) {
        audio->clip = _prize;
        audio->Play();
    }
    EatAble* eatable = touched.GetComponentInParent<EatAble>();
    if (eatable == nullptr || eatable->_isEat) return;
    eatable->_isEat = true;
    const std::uint64_t prizeId = eatable->NetworkObjectId();
    GetEngine().GetLog().Info(std::to_string(prizeId));
    std::int32_t health = Health.Value();
    switch (eatable->prize) {
        case Prize::Apple:
        case Prize::Cake:
            health = std::min(health + eatable->_addHp, kFullHealth);
            break;
        case Prize::Cola:
            m_MoveSpeed += eatable->_addSpeed;
            StartRoutine(Speed(eatable->_addSpeed));
            health = std::min(health + eatable->_addHp, kFullHealth);
            break;
        case Prize::Missile:
            ++_missileNum;
            break;
        default:
            break;
    }
    SendServerRpc(kSetHealthServerRpc, health);
    SendServerRpc(kDestroyPrizeServerRpc, prizeId);
}

void PlayerMove::DestroyPrizeServerRpc(std::uint64_t objToPickupID) {
    NetworkRuntime* runtime = Runtime();
    ReplicatedObject* found = runtime != nullptr ? runtime->FindSpawned(objToPickupID) : nullptr;
    if (found != nullptr) GetEngine().Destroy(found->Object());
}

// ---- Health, death and score ----

void PlayerMove::TakeDamage(std::int32_t amount) {
    if (IsDeath) return;
    const std::int32_t remaining = Health.Value() - amount;
    if (remaining > 0) {
        Health.SetValue(remaining);
        return;
    }
    Engine& engine = GetEngine();
    engine.GetLog().Info("Player die");
    Health.SetValue(0);
    IsDeath = true;
    if (GameManager* match = GameManager::Singleton(engine)) match->SetGameEnd();
    SendClientRpcTo(kNotifyGameOverClientRpc, m_OwnerRPCParams);
}

void PlayerMove::OnHealthChanged(const std::int32_t& previousValue, const std::int32_t& currentValue) {
    SceneObject* ring = _ring.Get();
    if (currentValue <= 0) {
        IsDeath = true;
        if (ring != nullptr && !ring->ActiveSelf()) ring->SetActive(true);
        return;
    }
    IsDeath = false;
    if (currentValue < previousValue && IsOwner()) {
        if (SoundSource* audio = damageAudio.Get()) audio->Play();
    }
    if (ring != nullptr && ring->ActiveSelf()) ring->SetActive(false);
}

void PlayerMove::NotifyGameOverClientRpc() { NotifyGameOver(); }

void PlayerMove::NotifyGameOver() {
    if (SoundSource* audio = prizeAudio.Get()) {
        audio->clip = _die;
        audio->Play();
    }
}

void PlayerMove::AddScore(std::int32_t score) { Score.SetValue(Score.Value() + score); }

void PlayerMove::OnScoreChanged(const std::int32_t& previousValue, const std::int32_t& currentValue) {
    if (currentValue > previousValue && IsOwner()) {
        if (SoundSource* audio = prizeAudio.Get()) {
            audio->clip = _score;
            audio->Play();
        }
    }
    if (GameManager* match = GameManager::Singleton(GetEngine())) match->SetScore(currentValue);
}

void PlayerMove::ResetPlayer() {
    Health.SetValue(kFullHealth);
    Score.SetValue(0);
    IsDeath = false;
}

void PlayerMove::SetHealthServerRpc(std::int32_t health) { Health.SetValue(std::clamp(health, 0, kFullHealth)); }

// ---- Overhead display ----

void PlayerMove::OnGuiPass() {
    _playerName = PlayerName.Value().ToString();
    Engine& engine = GetEngine();
    const Camera* camera = Camera::Main(engine);
    if (camera == nullptr) return;
    const glm::vec3 point = camera->WorldToScreenPoint(GetTransform().Position());
    GuiPass& gui = GuiPass::Of(engine);
    const float screenHeight = gui.ScreenHeight();
    TextStyle style;
    style.fontSize = kNameFontSize;
    style.color = IsDeath ? kDeadNameColour : kAliveNameColour;
    gui.Label(GuiRect{point.x + m_NameLabelOffset.x, screenHeight - (point.y + m_NameLabelOffset.y), kNameWidth,
                      kNameHeight},
              _playerName, style);
    const float barLeft = point.x + m_ResourceBarsOffset.x;
    const float barTop = screenHeight - (point.y + m_ResourceBarsOffset.y);
    gui.SetColor(kBarFrameTint);
    gui.DrawTexture(GuiRect{barLeft - 1.0f, barTop - 1.0f, kBarFrameWidth, kBarFrameHeight}, m_Box);
    gui.SetColor(kBarFillTint);
    gui.DrawTexture(GuiRect{barLeft, barTop, static_cast<float>(Health.Value()) * kBarPixelsPerHealth, kBarFillHeight},
                    m_Box1);
}

}  // namespace arena
