/*
 * Shows combat effects on clients at the server's call. A Send method issues a remote call, the
 * engine's call table routes it to the matching handler, and the handler plays a sound, shows
 * particles or both. The table must be filled before calls arrive, which OnCreate sees to. Most
 * effects come from the object pool, but a shattered crystal creates its chips directly and also
 * pushes nearby bodies away.
 */
#include "combat/explosive.h"

#include "combat/combat_calls.h"
#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"
#include "platform/net/remote_call_table.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "pools/game_object_pool.h"

namespace arena {

using namespace combat_calls;

namespace {
struct ExplosiveRecord {
    Ref<Explosive> _instance;
};

const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);
}  // namespace

// Searches the engine only when no live object is recorded, so a destroyed one is replaced on the
// next call. The result is null when the search finds none, and callers have to check.
Explosive* Explosive::Instance(Engine& engine) {
    Ref<Explosive>& recorded = engine.PerEngine<ExplosiveRecord>()._instance;
    if (!recorded) recorded = MakeRef(engine.FindFirst<Explosive>());
    return recorded.Get();
}

void Explosive::RegisterRemoteCalls(Engine& engine) {
    RemoteCallTable& calls = engine.PerEngine<RemoteCallTable>();
    // The table belongs to the engine while OnCreate runs for each Explosive, so later ones must
    // not register again. One id can stand for all four because they are registered together.
    if (calls.Contains(kCrystalExplosioinClientRpc)) return;
    // The argument types here must stay the same, and in the same order, as those the matching
    // Send method passes.
    calls.RegisterClientRpc<Explosive, std::optional<std::vector<glm::vec3>>, glm::vec3>(
        kMissileExplosioinClientRpc,
        [](Explosive& self, const std::optional<std::vector<glm::vec3>>& destoryPos, const glm::vec3& explosionPos) {
            self.MissileExplosioinClientRpc(destoryPos, explosionPos);
        });
    calls.RegisterClientRpc<Explosive, glm::vec3>(
        kBox1ExplosioinClientRpc,
        [](Explosive& self, const glm::vec3& explosionPos) { self.Box1ExplosioinClientRpc(explosionPos); });
    calls.RegisterClientRpc<Explosive, glm::vec3>(
        kAddPrizeEffectClientRpc,
        [](Explosive& self, const glm::vec3& explosionPos) { self.AddPrizeEffectClientRpc(explosionPos); });
    calls.RegisterClientRpc<Explosive, glm::vec3, std::int32_t>(
        kCrystalExplosioinClientRpc, [](Explosive& self, const glm::vec3& explosionPos, std::int32_t type) {
            self.CrystalExplosioinClientRpc(explosionPos, type);
        });
}

void Explosive::OnCreate() { RegisterRemoteCalls(GetEngine()); }

void Explosive::SendMissileExplosioinClientRpc(const std::optional<std::vector<glm::vec3>>& destoryPos,
                                               const glm::vec3& explosionPos) const {
    SendClientRpc(kMissileExplosioinClientRpc, destoryPos, explosionPos);
}

void Explosive::SendBox1ExplosioinClientRpc(const glm::vec3& explosionPos) const {
    SendClientRpc(kBox1ExplosioinClientRpc, explosionPos);
}

void Explosive::SendAddPrizeEffectClientRpc(const glm::vec3& explosionPos) const {
    SendClientRpc(kAddPrizeEffectClientRpc, explosionPos);
}

void Explosive::SendCrystalExplosioinClientRpc(const glm::vec3& explosionPos, std::int32_t type) const {
    SendClientRpc(kCrystalExplosioinClientRpc, explosionPos, type);
}

void Explosive::ShowFromPool(const Template* prefab, const glm::vec3& at) {
    GameObjectPool* pool = GameObjectPool::Instance(GetEngine());
    if (prefab == nullptr || pool == nullptr) return;
    pool->Get(*prefab, at, kIdentity);
}

// The blast's destroyed positions come along, but nothing is shown at them.
void Explosive::MissileExplosioinClientRpc(const std::optional<std::vector<glm::vec3>>& /*destoryPos*/,
                                           const glm::vec3& explosionPos) {
    ShowFromPool(_missileParticles, explosionPos);
}

void Explosive::Box1ExplosioinClientRpc(const glm::vec3& explosionPos) { ShowFromPool(_bulletParticles, explosionPos); }

void Explosive::AddPrizeEffectClientRpc(const glm::vec3& explosionPos) {
    if (SoundSource* audio = appearAudio.Get()) audio->Play();
    ShowFromPool(_prizeParticles, explosionPos);
}

void Explosive::CrystalExplosioinClientRpc(const glm::vec3& explosionPos, std::int32_t type) {
    if (SoundSource* audio = alertAudio.Get()) audio->Play();
    Engine& engine = GetEngine();
    // Type 1 takes the first template and every other value the second. With no template set the
    // chips are left out, but the push below still happens.
    if (const Template* chips = type == 1 ? _cyrstalChips1 : _cyrstalChips2) {
        engine.CreateInstance(*chips, explosionPos, kIdentity);
    }
    PhysicsWorld* physics = engine.GetSystem<PhysicsWorld>();
    if (physics == nullptr) return;
    // Collected as refs before any force is applied, so a collider that goes away during the loop
    // is skipped instead of being reached through a dangling pointer.
    std::vector<Ref<Collider>> touched;
    for (Collider* collider : physics->SphereOverlap(explosionPos, kCrystalBlastRadius)) touched.push_back(MakeRef(collider));
    for (const Ref<Collider>& collider : touched) {
        if (!collider) continue;
        // Only a body on the collider's own object is looked for; colliders without one stay put.
        if (RigidBody* body = collider->Object().GetComponent<RigidBody>()) {
            body->ApplyBlastForce(_crystalExplosionForce, explosionPos, kCrystalBlastRadius, kCrystalBlastUpward);
        }
    }
}

}  // namespace arena
