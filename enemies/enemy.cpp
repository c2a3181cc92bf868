#include "enemies/enemy.h"

#include "enemies/enemy_calls.h"
#include "platform/core/engine.h"
#include "platform/net/network_animator_link.h"
#include "platform/net/remote_call_table.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/animator.h"
#include "pools/network_object_pool.h"
#include "rules/game_names.h"

namespace arena {

namespace {
const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);
}  // namespace

void Enemy::RegisterRemoteCalls(Engine& engine) {
    RemoteCallTable& calls = engine.PerEngine<RemoteCallTable>();
    if (calls.Contains(enemy_calls::kEnemyDeathClientRpc)) return;
    calls.RegisterClientRpc<Enemy>(enemy_calls::kEnemyDeathClientRpc, [](Enemy& self) { self.EnemyDeathClientRpc(); });
}

Enemy::Enemy() : Health(*this, 2) {}

// The template has built every component by now, so the handles are taken once here.
void Enemy::OnCreate() {
    RegisterRemoteCalls(GetEngine());
    SceneObject& object = Object();
    _Rigidbody = MakeRef(object.GetComponent<RigidBody>());
    animator = MakeRef(object.GetComponent<Animator>());
    m_AnimatorLink = MakeRef(object.GetComponent<NetworkAnimatorLink>());
}

void Enemy::OnNetSpawn() {
    m_HealthChanged = Health.onValueChanged.Listen(
        [this](const std::int32_t& /*previous*/, const std::int32_t& current) { m_Death = current <= 0; });
    if (!IsServer() && Health.Value() <= 0) ShowDeath();
}

// A copy made with no health left (a late joiner's, after the death call and the die state
// went out) shows what those set up on the peers that saw them.
void Enemy::ShowDeath() {
    m_Death = true;
    if (auto* capsule = Object().GetComponent<CapsuleCollider>()) capsule->enabled = false;
    Animator* pose = animator.Get();
    if (pose != nullptr && pose->CurrentState() != animations::kDie) pose->Play(animations::kDie);
}

void Enemy::OnNetDespawn() { m_HealthChanged.Cancel(); }

void Enemy::OnStart() {
    if (!IsServer()) return;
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
    if (NetworkAnimatorLink* link = m_AnimatorLink.Get()) {
        link->Play(state);
    } else if (Animator* pose = animator.Get()) {
        pose->Play(state);
    }
}

void Enemy::Fire() {
    Play(animations::kFire);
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

}  // namespace arena
