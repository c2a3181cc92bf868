#include "enemies/enemy.h"

#include <glm/gtc/quaternion.hpp>

#include "match/game_manager.h"
#include "platform/core/engine.h"
#include "platform/net/network_animator_link.h"
#include "platform/net/network_runtime.h"
#include "platform/net/remote_call_table.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/animator.h"
#include "platform/render/camera.h"
#include "platform/ui/gui_pass.h"
#include "player/player_move.h"
#include "pools/network_object_pool.h"
#include "world/eat_able.h"

namespace arena {

namespace {
constexpr const char* kFireState = "fire";
constexpr const char* kDieState = "die";
const glm::vec3 kWorldUp(0.0f, 1.0f, 0.0f);
const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);
const glm::vec4 kBarFrameTint(0.5f, 0.5f, 0.5f, 1.0f);
const glm::vec4 kBarFillTint(1.0f, 0.0f, 0.0f, 1.0f);
}  // namespace

void Enemy::RegisterRemoteCalls(Engine& engine) {
    RemoteCallTable& calls = engine.PerEngine<RemoteCallTable>();
    if (calls.Contains(kEnemyDeathClientRpc)) return;
    calls.RegisterClientRpc<Enemy>(kEnemyDeathClientRpc, [](Enemy& self) { self.EnemyDeathClientRpc(); });
}

Enemy::Enemy() : Health(*this, 2) {}

void Enemy::OnCreate() { RegisterRemoteCalls(GetEngine()); }

void Enemy::OnNetSpawn() {
    m_HealthToken = Health.onValueChanged.Subscribe(
        [this](const std::int32_t& /*previous*/, const std::int32_t& current) { m_Death = current <= 0; });
    m_Subscribed = true;
}

void Enemy::OnNetDespawn() { Unsubscribe(); }

void Enemy::OnDestroyed() { Unsubscribe(); }

void Enemy::Unsubscribe() {
    if (!m_Subscribed) return;
    Health.onValueChanged.Unsubscribe(m_HealthToken);
    m_Subscribed = false;
}

void Enemy::OnStart() {
    if (!IsServer()) return;
    _Rigidbody = MakeRef(Object().GetComponent<RigidBody>());
    animator = MakeRef(Object().GetComponent<Animator>());
    StartRoutine(FireLoop());
}

Routine Enemy::FireLoop() {
    for (;;) {
        co_await m_FireCd;
        if (!m_Death) Fire();
    }
}

void Enemy::Play(const char* state) {
    // Through the link the state plays here and on every client.
    if (NetworkAnimatorLink* link = Object().GetComponent<NetworkAnimatorLink>()) {
        link->Play(state);
    } else if (Animator* pose = animator.Get()) {
        pose->Play(state);
    }
}

void Enemy::Fire() {
    Play(kFireState);
    NetworkObjectPool* pool = NetworkObjectPool::Singleton(GetEngine());
    if (pool == nullptr || m_BulletPrefab == nullptr) return;
    Transform& transform = GetTransform();
    ReplicatedObject* bullet =
        pool->GetNetworkObject(*m_BulletPrefab, transform.Position() + glm::vec3(0.0f, kBulletHeight, 0.0f), kIdentity);
    if (bullet == nullptr) return;
    m_MyBullet = MakeRef(&bullet->Object());
    if (RigidBody* body = bullet->Object().GetComponent<RigidBody>()) body->SetVelocity(transform.Forward() * m_BulletSpeed);
    bullet->Spawn(true);
}

void Enemy::OnFixedStep() {
    if (!IsServer() || m_Death) return;
    const float step = GetEngine().GetTime().fixedDeltaTime;
    if (!m_IsTurnPalyer) {
        Wander(step);
        return;
    }
    if (m_LookPlayerTime > 0.0f) {
        m_LookPlayerTime -= step;
        const float length = glm::length(m_TurnPlayerDir);
        // A shooter standing exactly on the enemy gives no direction to look along.
        if (length > 1e-6f) {
            Transform& transform = GetTransform();
            const glm::quat target = glm::quatLookAtLH(m_TurnPlayerDir / length, kWorldUp);
            transform.SetRotation(glm::slerp(transform.Rotation(), target, kTurnFraction));
        }
        return;
    }
    m_IsTurnPalyer = false;
    m_LookPlayerTime = m_LookPlayerCD;
}

float Enemy::HeadingFor(int draw) {
    if (draw <= 3) return 180.0f;
    if (draw <= 5) return 90.0f;
    if (draw <= 7) return -90.0f;
    return 0.0f;
}

void Enemy::Wander(float stepSeconds) {
    Transform& transform = GetTransform();
    if (_MoveTime > 0.0f) {
        _MoveTime -= stepSeconds;
    } else {
        _MoveTime = _MoveCd;
        glm::vec3 euler = transform.EulerAngles();
        euler.y = HeadingFor(GetEngine().GetRandom().Range(1, 9));
        transform.SetEulerAngles(euler);
    }
    RigidBody* body = _Rigidbody.Get();
    if (body == nullptr || glm::length(body->Velocity()) > m_MaxMoveSpeed) return;
    const glm::vec3 forward = transform.Forward();
    const float length = glm::length(forward);
    const glm::vec3 direction = length > 0.00001f ? forward / length : glm::vec3(0.0f);
    body->ApplyForce(direction * m_MoveFore);
}

void Enemy::TakeDamage(std::int32_t amount, const glm::vec3& playerPosition, const glm::vec3& moveForward,
                       std::uint64_t playerId) {
    if (m_Death) return;
    Health.SetValue(Health.Value() - amount);
    if (RigidBody* body = _Rigidbody.Get()) body->SetVelocity(moveForward);
    m_TurnPlayerDir = playerPosition - GetTransform().Position();
    m_IsTurnPalyer = true;
    if (Health.Value() <= 0) {
        Death();
        AddScore(playerId);
    }
}

void Enemy::Death() {
    Engine& engine = GetEngine();
    Health.SetValue(0);
    Play(kDieState);
    if (m_HasPrize) {
        if (GameManager* match = GameManager::Singleton(engine)) match->AddPrize(GetTransform().Position());
    }
    if (RigidBody* body = Object().GetComponent<RigidBody>()) body->isKinematic = true;
    SendClientRpc(kEnemyDeathClientRpc);
    engine.Destroy(Object(), kDestroyDelay);
}

// The kill counts toward the level also when the shooter has left; only the points need them.
void Enemy::AddScore(std::uint64_t playerId) {
    Engine& engine = GetEngine();
    if (const NetworkRuntime* runtime = Runtime()) {
        if (ReplicatedObject* shooter = runtime->FindSpawned(playerId)) {
            if (auto* player = shooter->Object().GetComponent<PlayerMove>()) player->AddScore(m_Score);
        }
    }
    if (GameManager* match = GameManager::Singleton(engine)) match->AddEnemyDeath();
}

void Enemy::EnemyDeathClientRpc() {
    if (auto* capsule = Object().GetComponent<CapsuleCollider>()) capsule->enabled = false;
}

void Enemy::OnTriggerContact(Collider& other) {
    if (!IsServer() || m_Death) return;
    SceneObject& touched = other.Object();
    if (!touched.CompareTag("Prize")) return;
    EatAble* prize = touched.GetComponent<EatAble>();
    if (prize == nullptr || prize->_isEat) return;
    prize->_isEat = true;
    switch (prize->prize) {
        case Prize::Apple:
            m_HealthMax = 10;
            Health.SetValue(10);
            m_MaxMoveSpeed *= 1.2f;
            break;
        case Prize::Cake:
            m_HealthMax = 14;
            Health.SetValue(14);
            m_MoveFore *= 1.2f;
            m_MaxMoveSpeed *= 1.2f;
            break;
        case Prize::Cola:
            m_HealthMax = 10;
            Health.SetValue(10);
            m_MaxMoveSpeed *= 2.0f;
            m_MoveFore *= 1.5f;
            break;
        case Prize::Missile:
            m_HealthMax = 20;
            Health.SetValue(20);
            GetTransform().localScale = glm::vec3(0.55f);
            m_MoveFore *= 2.0f;
            break;
        default:
            break;
    }
    GetEngine().Destroy(touched);
}

void Enemy::OnCollisionContact(const Collision& collision) {
    if (!IsServer() || m_Death || collision.collider == nullptr) return;
    SceneObject& other = collision.collider->Object();
    if (!other.CompareTag("Box1")) return;
    if (RigidBody* body = other.GetComponent<RigidBody>()) {
        body->SetVelocity(GetTransform().Forward() * m_MoveFore * kBoxNudgeFactor);
    }
}

void Enemy::OnGuiPass() {
    if (m_Death) return;
    Engine& engine = GetEngine();
    const Camera* camera = Camera::Main(engine);
    if (camera == nullptr) return;
    const glm::vec3 point = camera->WorldToScreenPoint(GetTransform().Position());
    GuiPass& gui = GuiPass::Of(engine);
    const float top = gui.ScreenHeight() - (point.y + m_ResourceBarsOffset.y);
    const float left = point.x + m_ResourceBarsOffset.x;
    gui.SetColor(kBarFrameTint);
    gui.DrawTexture(GuiRect{left - 26.0f, top + 20.0f, static_cast<float>(m_HealthMax) * kBarPixelsPerHealth, 15.0f},
                    m_Box1);
    gui.SetColor(kBarFillTint);
    gui.DrawTexture(GuiRect{left - 25.0f, top + 21.0f, static_cast<float>(Health.Value()) * kBarPixelsPerHealth, 13.0f},
                    m_Box);
}

}  // namespace arena
