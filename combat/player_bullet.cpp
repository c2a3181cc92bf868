/*
 * Flies a player's projectile on its owner's peer and settles on the server what it hits. The
 * owner's contact handlers play sounds and send a hit report, then a destroy report. On the
 * server, each report passes through an Accepts check, which measures it against the flight
 * recorded at the spawn, before the matching ServerRpc method changes anything. A carried-out hit
 * sets m_HasHit, which closes the flight to further hit reports, while the destroy report stays
 * open because it comes last. Instances are reused, so OnNetSpawn must reset the state of the
 * flight before.
 */
#include "combat/player_bullet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "combat/combat_calls.h"
#include "combat/explosive.h"
#include "combat/hit_audio.h"
#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/remote_call_table.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "pools/game_object_pool.h"
#include "rules/damageable.h"
#include "rules/game_names.h"
#include "rules/match_rules.h"
#include "rules/shooter.h"
#include "world/crystal.h"

namespace arena {

using namespace combat_calls;

namespace {
// glm takes w first, so this is the identity: no rotation.
const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

// An object without a ReplicatedObject yields kNoNetworkObject, so callers need no null check of
// their own.
std::uint64_t NetworkIdOf(const SceneObject& object) {
    const ReplicatedObject* replicated = object.GetComponent<ReplicatedObject>();
    return replicated != nullptr ? replicated->NetworkObjectId() : kNoNetworkObject;
}

// A missing runtime and an id that is no longer spawned both come back as null, which callers
// treat as "the target is gone".
SceneObject* FindSpawnedObject(const NetworkRuntime* runtime, std::uint64_t id) {
    ReplicatedObject* replicated = runtime != nullptr ? runtime->FindSpawned(id) : nullptr;
    return replicated != nullptr ? &replicated->Object() : nullptr;
}

bool Finite(const glm::vec3& value) { return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z); }
}  // namespace

void PlayerBullet::RegisterRemoteCalls(Engine& engine) {
    RemoteCallTable& calls = engine.PerEngine<RemoteCallTable>();
    // The crystal call is entered last, so finding it in the table means the other four are there
    // too. A call added below it would break that test.
    if (calls.Contains(kCrystalExplosioinServerRpc)) return;
    // Each report is a claim of the owner's device: the server carries out only what it can
    // check against its own state, and with its own values where it has them.
    calls.RegisterServerRpc<PlayerBullet, glm::vec3>(
        kDestroyBulletServerRpc, true, [](PlayerBullet& self, const glm::vec3& explosionPos) {
            // The owner may always end its own projectile; the effect shows only at a place that fits.
            if (self.AcceptsDestroyPosition(explosionPos)) {
                self.DestroyBulletServerRpc(explosionPos);
            } else {
                self.DespawnBullet();
            }
        });
    calls.RegisterServerRpc<PlayerBullet, glm::vec3>(
        kMissileExplosioinServerRpc, true, [](PlayerBullet& self, const glm::vec3& explosionPos) {
            if (self.AcceptsMissileExplosion(explosionPos)) self.MissileExplosioinServerRpc(explosionPos);
        });
    calls.RegisterServerRpc<PlayerBullet, std::uint64_t, std::int32_t, glm::vec3, glm::vec3, glm::vec3, std::uint64_t>(
        kHitEnemyServerRpc, true,
        [](PlayerBullet& self, std::uint64_t objToPickupID, std::int32_t damage, const glm::vec3& explosionPos,
           const glm::vec3& playerPosition, const glm::vec3& moveForward, std::uint64_t playerId) {
            // The damage, shooter position and credit passed on are the server's own values, even
            // though the report carried its own. Only moveForward is taken from the report, which
            // is why the check bounds its length.
            if (!self.AcceptsHitEnemy(objToPickupID, damage, playerPosition, moveForward, playerId)) return;
            self.HitEnemyServerRpc(objToPickupID, self.m_Damage, explosionPos, self.ShooterPosition(), moveForward,
                                   self.ShooterId());
        });
    calls.RegisterServerRpc<PlayerBullet, std::uint64_t, glm::vec3>(
        kBox1ExplosioinServerRpc, true, [](PlayerBullet& self, std::uint64_t objToPickupID, const glm::vec3& explosionPos) {
            if (self.AcceptsBox1Explosion(objToPickupID)) self.Box1ExplosioinServerRpc(objToPickupID, explosionPos);
        });
    calls.RegisterServerRpc<PlayerBullet, std::uint64_t, std::int32_t>(
        kCrystalExplosioinServerRpc, true, [](PlayerBullet& self, std::uint64_t objToPickupID, std::int32_t type) {
            if (self.AcceptsCrystalExplosion(objToPickupID, type)) self.CrystalExplosioinServerRpc(objToPickupID, type);
        });
}

void PlayerBullet::OnCreate() {
    RegisterRemoteCalls(GetEngine());
    // Kept for DespawnBullet and OnFixedStep, which both need to know whether the projectile is
    // spawned at the moment.
    m_Replicated = MakeRef(Object().GetComponent<ReplicatedObject>());
}

// On a server that does not own the projectile this stays the only source of m_Player, and
// ShooterId compares reports against it. Where the server is also the owner, OnNetSpawn sets it
// again from the local client's character.
void PlayerBullet::SetShooter(SceneObject& character) { m_Player = character.SelfRef(); }

void PlayerBullet::OnNetSpawn() {
    // Runs at each spawn of a reused instance. With the flag left over from the last flight,
    // OnTriggerContact would ignore every contact of the new one.
    m_EndReported = false;
    if (IsServer()) {
        m_HasHit = false;
        // Time, position and direction are the whole record of the flight that DistanceFromFlight
        // works from, so they must be taken here, before the projectile has moved.
        m_SpawnTime = GetEngine().GetTime().time;
        m_FlightStart = GetTransform().Position();
        m_FlightDirection = GetTransform().Forward();
    } else if (!SpawnedWithScene()) {
        ShowShotOnCharacter();
    }
    // Everything below is for the peer that flies the projectile; on other peers m_Rigidbody is
    // not set here.
    if (!IsOwner()) return;
    if (m_BulletType == BulletType::missile) {
        if (SoundSource* audio = rocketAudio.Get()) audio->Play();
    }
    const NetworkRuntime* runtime = Runtime();
    const NetworkClient* local = runtime != nullptr ? runtime->LocalClient() : nullptr;
    ReplicatedObject* character = local != nullptr ? local->playerObject.Get() : nullptr;
    m_Player = character != nullptr ? character->Object().SelfRef() : Ref<SceneObject>();
    if (character != nullptr) {
        if (Shooter* shooter = character->Object().GetComponent<Shooter>()) shooter->ProjectileSpawned(Object());
    }
    m_Rigidbody = MakeRef(Object().GetComponent<RigidBody>());
    // The server's reach check assumes this same straight line and moveSpeed. Changing the speed
    // or the heading in flight on the owner alone would get honest reports refused.
    if (RigidBody* body = m_Rigidbody.Get()) body->SetVelocity(GetTransform().Forward() * moveSpeed);
}

void PlayerBullet::ShowShotOnCharacter() {
    const NetworkRuntime* runtime = Runtime();
    // m_Player is not filled in on a client that does not own the projectile, so the character is
    // found through the owner's client id.
    const ReplicatedObject* character = runtime != nullptr ? runtime->GetPlayerObject(OwnerClientId()) : nullptr;
    if (character == nullptr) return;
    if (Shooter* shooter = character->Object().GetComponent<Shooter>()) shooter->ShotArrived();
}

// A projectile beyond the walls has touched nothing and never will, and one that its owner
// never reports on would hold its character's next shot for ever: the server takes either back.
void PlayerBullet::OnFixedStep() {
    // After a despawn m_SpawnTime still holds the time of the last flight, so the age test below
    // has a meaning only while the projectile is spawned.
    const ReplicatedObject* replicated = m_Replicated.Get();
    if (!IsServer() || replicated == nullptr || !replicated->IsSpawned()) return;
    const glm::vec3 position = GetTransform().Position();
    // Only x and z are held against the limit. A projectile that leaves upward or downward is
    // taken back by the lifetime test instead.
    constexpr float kLimit = arena_geometry::kProjectileLimit;
    // Written so that a position that is not a number counts as outside.
    const bool outside = !(std::abs(position.x) <= kLimit && std::abs(position.z) <= kLimit);
    if (outside || GetEngine().GetTime().time - m_SpawnTime > kLifetimeSeconds) DespawnBullet();
}

void PlayerBullet::OnTriggerContact(Collider& other) {
    // Between the destroy report and the server's despawn the projectile still exists here and can
    // touch more colliders. The flag keeps those from sending further reports.
    if (!IsOwner() || m_EndReported) return;
    if (m_BulletType == BulletType::missile) {
        MissileContact(other.Object());
    } else if (m_BulletType == BulletType::general) {
        BulletContact(other.Object());
    }
}

void PlayerBullet::MissileContact(SceneObject& touched) {
    if (SoundSource* audio = rocketAudio.Get()) audio->Stop();
    HitAudio(kExplosionSound);
    if (touched.CompareTag(tags::kPlayer) || touched.CompareTag(tags::kUntagged) || touched.CompareTag(tags::kChips)) {
        return;
    }
    // The blast must be reported before the destroy report, because the server despawns the
    // projectile on the latter.
    SendServerRpc(kMissileExplosioinServerRpc, GetTransform().Position());
    DestroyBulletOnClient();
}

void PlayerBullet::BulletContact(SceneObject& touched) {
    const glm::vec3 position = GetTransform().Position();
    // Chips and untagged objects do not stop a bullet: it flies on without a sound or a report.
    if (touched.CompareTag(tags::kChips) || touched.CompareTag(tags::kUntagged)) return;
    if (touched.CompareTag(tags::kWall)) {
        HitAudio(kHitWallSound);
    } else if (touched.CompareTag(tags::kBox1)) {
        HitAudio(kHitWoodSound);
        SendServerRpc(kBox1ExplosioinServerRpc, NetworkIdOf(touched), position);
    } else if (touched.CompareTag(tags::kBox2)) {
        HitAudio(kHitSteelSound);
    } else if (touched.CompareTag(tags::kCrystal)) {
        const Crystal* crystal = touched.GetComponent<Crystal>();
        const std::int32_t type = crystal != nullptr ? crystal->type : 0;
        SendServerRpc(kCrystalExplosioinServerRpc, NetworkIdOf(touched), type);
    } else if (touched.CompareTag(tags::kEnemy)) {
        HitAudio(kHitEnemySound);
        const Damageable* enemy = touched.GetComponent<Damageable>();
        // Returning here skips DestroyBulletOnClient, so a bullet passes through an enemy that is
        // already down and can still hit something behind it.
        if (enemy == nullptr || enemy->IsDown()) return;
        // Should the firing character be gone, the hit still lands, crediting nobody.
        const SceneObject* player = m_Player.Get();
        const glm::vec3 playerPosition = player != nullptr ? player->transform.Position() : position;
        const std::uint64_t playerId = player != nullptr ? NetworkIdOf(*player) : kNoNetworkObject;
        // The knock-back is half the flight velocity: with moveSpeed 10 its length is 5, just
        // inside the 5.01 that AcceptsHitEnemy allows. The factor 0.5 has to stay the same in both
        // places.
        SendServerRpc(kHitEnemyServerRpc, NetworkIdOf(touched), m_Damage, position, playerPosition,
                      GetTransform().Forward() * moveSpeed * 0.5f, playerId);
    }
    // Reached by every contact that did not return above, including tags without a branch of their
    // own. It comes last so that the hit report goes out ahead of the one that ends the
    // projectile.
    DestroyBulletOnClient();
}

void PlayerBullet::DestroyBulletOnClient() {
    m_EndReported = true;
    if (RigidBody* body = m_Rigidbody.Get()) body->SetVelocity(glm::vec3(0.0f));
    const Transform& transform = GetTransform();
    // The reported point lies 0.1 back along the flight, so the effect shows in front of the
    // surface and not inside it. A bullet at z = 10 flying along +z reports z = 9.9.
    SendServerRpc(kDestroyBulletServerRpc, transform.Position() - 0.1f * transform.Forward());
}

void PlayerBullet::DespawnBullet() {
    ReplicatedObject* replicated = m_Replicated.Get();
    // The destroy report, its refused variant and the fixed step can each end the same flight; the
    // spawned test lets only a projectile still in play be despawned.
    if (replicated != nullptr && replicated->IsSpawned()) replicated->Despawn(true);
}

void PlayerBullet::HitAudio(std::int32_t type) {
    GameObjectPool* pool = GameObjectPool::Instance(GetEngine());
    if (pool == nullptr || _hitAudioPrefab == nullptr) return;
    SceneObject& sound = pool->Get(*_hitAudioPrefab, GetTransform().Position(), kIdentity);
    // Inside this class the plain name HitAudio means the method, so the component type needs its
    // namespace in front.
    if (auto* player = sound.GetComponent<arena::HitAudio>()) player->PlayAudio(type);
}

void PlayerBullet::DestroyBulletServerRpc(const glm::vec3& explosionPos) {
    // The effect is the same whatever was struck, a wall or an enemy as much as a box. It is sent
    // before the despawn, while the projectile is still in play.
    if (Explosive* effects = Explosive::Instance(GetEngine())) effects->SendBox1ExplosioinClientRpc(explosionPos);
    DespawnBullet();
}

void PlayerBullet::MissileExplosioinServerRpc(const glm::vec3& explosionPos) {
    // Set before any work, so a second blast report for this flight is refused by OfKind even when
    // this one touches nothing.
    m_HasHit = true;
    Engine& engine = GetEngine();
    PhysicsWorld* physics = engine.GetSystem<PhysicsWorld>();
    std::vector<Ref<Collider>> touched;
    if (physics != nullptr) {
        for (Collider* collider : physics->SphereOverlap(explosionPos, _missileExplosionRadius)) {
            // The colliders are gathered as Refs and looked up again one by one below, so one that
            // disappears while an earlier one is handled is skipped and not reached through a
            // stale pointer.
            touched.push_back(MakeRef(collider));
        }
    }
    // The list always has four entries, and unused ones stay at the origin. With two boxes broken
    // it holds their two positions and then two zero vectors; a fifth box would still be destroyed
    // but not listed.
    std::vector<glm::vec3> destoryPos(4, glm::vec3(0.0f));
    std::size_t recorded = 0;
    for (const Ref<Collider>& entry : touched) {
        Collider* collider = entry.Get();
        if (collider == nullptr) continue;
        SceneObject& object = collider->Object();
        RigidBody* body = object.GetComponent<RigidBody>();
        // Anything without a rigid body, whatever its tag, is neither hurt nor broken nor pushed.
        if (body == nullptr) continue;
        if (object.CompareTag(tags::kBox1)) {
            const glm::vec3 at = object.transform.Position();
            // Boxes break only within the smaller radius. With the defaults 4 and 2, a box whose
            // centre is 3 away is pushed but stays whole, and one at 1.5 is destroyed.
            if (glm::length(at - explosionPos) < _missileDestroyRadius) {
                if (recorded < destoryPos.size()) destoryPos[recorded++] = at;
                engine.Destroy(object, 1.0f);
            }
        } else if (object.CompareTag(tags::kEnemy)) {
            // A living enemy dies whatever its health; a dead one is passed over.
            if (Damageable* enemy = object.GetComponent<Damageable>()) enemy->TakeBlast(kBlastPlayerDamage);
        } else if (object.CompareTag(tags::kPlayer)) {
            if (Damageable* player = object.GetComponent<Damageable>()) {
                engine.GetLog().Info("炸弹伤害玩家");
                player->TakeBlast(kBlastPlayerDamage);
            }
        }
        body->ApplyBlastForce(_missileExplosionForce, explosionPos, _missileExplosionForce, kBlastUpward);
    }
    // Clients are shown the blast even when it touched nothing.
    if (Explosive* effects = Explosive::Instance(engine)) {
        effects->SendMissileExplosioinClientRpc(std::optional<std::vector<glm::vec3>>(std::move(destoryPos)), explosionPos);
    }
}

void PlayerBullet::HitEnemyServerRpc(std::uint64_t objToPickupID, std::int32_t damage, const glm::vec3& /*explosionPos*/,
                                     const glm::vec3& playerPosition, const glm::vec3& moveForward, std::uint64_t playerId) {
    SceneObject* target = FindSpawnedObject(Runtime(), objToPickupID);
    if (target == nullptr || !target->CompareTag(tags::kEnemy)) return;
    Damageable* enemy = target->GetComponent<Damageable>();
    if (enemy == nullptr) return;
    // Set only once there is something to hurt, so a report whose target has vanished does not use
    // up the bullet's one hit.
    m_HasHit = true;
    // The lower bound of 0 keeps a negative damage from adding health.
    enemy->TakeDamage(DamageHit{std::max(damage, 0), playerPosition, moveForward, playerId});
}

void PlayerBullet::Box1ExplosioinServerRpc(std::uint64_t objToPickupID, const glm::vec3& /*explosionPos*/) {
    if (SceneObject* target = FindSpawnedObject(Runtime(), objToPickupID)) {
        m_HasHit = true;
        GetEngine().Destroy(*target);
    }
}

void PlayerBullet::CrystalExplosioinServerRpc(std::uint64_t objToPickupID, std::int32_t type) {
    Engine& engine = GetEngine();
    SceneObject* crystal = FindSpawnedObject(Runtime(), objToPickupID);
    if (crystal == nullptr) return;
    m_HasHit = true;
    // The rules and the effect come before the destruction of the crystal. The effect is placed at
    // the server's position of the projectile, not at the crystal.
    if (MatchRules* rules = MatchRules::Current(engine)) rules->CrystalShattered(type);
    if (Explosive* effects = Explosive::Instance(engine)) {
        effects->SendCrystalExplosioinClientRpc(GetTransform().Position(), type);
    }
    engine.Destroy(*crystal);
}

// Returns false in every case, so a check can log and refuse in a single return statement.
bool PlayerBullet::Refuse(const char* call, const std::string& why) const {
    GetEngine().GetLog().WarningLimited(std::string("Refused ") + call,
                                        std::string("Refused ") + call + " from client " +
                                            std::to_string(OwnerClientId()) + ": " + why);
    return false;
}

bool PlayerBullet::OfKind(const char* call, BulletType kind) const {
    if (m_BulletType != kind) {
        return Refuse(call, kind == BulletType::missile ? "only a missile explodes" : "only a bullet reports that");
    }
    // One flight carries out at most one hit: a bullet that has hurt an enemy cannot then break a
    // box, nor hurt the same enemy again.
    if (m_HasHit) return Refuse(call, "this projectile has hit already");
    return true;
}

SceneObject* PlayerBullet::Target(const char* call, std::uint64_t id, const char* tag) const {
    SceneObject* target = FindSpawnedObject(Runtime(), id);
    // Gone meanwhile: a race of honest play, so nothing to log.
    if (target == nullptr) return nullptr;
    if (!target->CompareTag(tag)) {
        Refuse(call, "object " + std::to_string(id) + " is not what this call is for");
        return nullptr;
    }
    const RigidBody* body = target->GetComponent<RigidBody>();
    // A moving target is given the distance it covers in kReportLagSeconds. At speed 4 that is 2,
    // so it may lie up to 5 from the flight instead of 3; an object without a body gets no such
    // extra.
    const float moved = body != nullptr ? glm::length(body->Velocity()) * static_cast<float>(kReportLagSeconds) : 0.0f;
    if (DistanceFromFlight(target->transform.Position()) > kHitReach + moved) {
        Refuse(call, "object " + std::to_string(id) + " is out of the projectile's reach");
        return nullptr;
    }
    return target;
}

float PlayerBullet::DistanceFromFlight(const glm::vec3& point) const {
    // Every comparison with a value that is not a number is false, so the callers' "greater than
    // kHitReach" tests would let such a point through. Infinity makes them refuse it.
    if (!Finite(point)) return std::numeric_limits<float>::infinity();
    const double flown = (GetEngine().GetTime().time - m_SpawnTime + kFlightSlackSeconds) * moveSpeed;
    // The flight is a segment from the spawn, as long as the projectile can have come by now. One
    // second after the spawn at moveSpeed 10 that is (1 + 0.25) * 10 = 12.5; the upper bound is
    // 52.5.
    const float length = static_cast<float>(std::clamp(flown, 0.0, (kLifetimeSeconds + kFlightSlackSeconds) * moveSpeed));
    // The nearest point on the segment: a point behind the spawn is measured from the spawn, one
    // too far ahead from the end. With length 12.5, a point 14 straight ahead is 1.5 away.
    const float along = std::clamp(glm::dot(point - m_FlightStart, m_FlightDirection), 0.0f, length);
    return glm::distance(point, m_FlightStart + m_FlightDirection * along);
}

glm::vec3 PlayerBullet::ShooterPosition() const {
    const SceneObject* player = m_Player.Get();
    return player != nullptr ? player->transform.Position() : GetTransform().Position();
}

std::uint64_t PlayerBullet::ShooterId() const {
    const SceneObject* player = m_Player.Get();
    // The fallback is the one BulletContact reports when the character is gone, so the two ids
    // still agree and the hit lands without credit.
    return player != nullptr ? NetworkIdOf(*player) : kNoNetworkObject;
}

// Does not go through OfKind, since this report is sent by both kinds and normally arrives after a
// hit has set m_HasHit.
bool PlayerBullet::AcceptsDestroyPosition(const glm::vec3& explosionPos) const {
    if (DistanceFromFlight(explosionPos) > kHitReach) {
        return Refuse("DestroyBulletServerRpc", "the impact lies out of the projectile's reach");
    }
    return true;
}

bool PlayerBullet::AcceptsMissileExplosion(const glm::vec3& explosionPos) const {
    constexpr const char* kCall = "MissileExplosioinServerRpc";
    if (!OfKind(kCall, BulletType::missile)) return false;
    if (DistanceFromFlight(explosionPos) > kHitReach) {
        return Refuse(kCall, "the blast lies out of the missile's reach");
    }
    return true;
}

bool PlayerBullet::AcceptsHitEnemy(std::uint64_t objToPickupID, std::int32_t damage, const glm::vec3& playerPosition,
                                   const glm::vec3& moveForward, std::uint64_t playerId) const {
    constexpr const char* kCall = "HitEnemyServerRpc";
    if (!OfKind(kCall, BulletType::general)) return false;
    if (damage != m_Damage) return Refuse(kCall, "the damage is not the bullet's own");
    if (playerId != ShooterId()) return Refuse(kCall, "the credit is not for the bullet's shooter");
    // The reported position needs only to be finite, as the handler replaces it. The 0.01 leaves
    // room for rounding in the length of the knock-back.
    if (!Finite(playerPosition) || !Finite(moveForward) || glm::length(moveForward) > moveSpeed * 0.5f + 0.01f) {
        return Refuse(kCall, "the knock-back is not the bullet's own");
    }
    const SceneObject* enemy = Target(kCall, objToPickupID, tags::kEnemy);
    if (enemy == nullptr) return false;
    if (enemy->GetComponent<Damageable>() == nullptr) return Refuse(kCall, "the object cannot be hurt");
    return true;
}

bool PlayerBullet::AcceptsBox1Explosion(std::uint64_t objToPickupID) const {
    constexpr const char* kCall = "Box1ExplosioinServerRpc";
    if (!OfKind(kCall, BulletType::general)) return false;
    // Target logs its own refusals, so nothing is added here.
    return Target(kCall, objToPickupID, tags::kBox1) != nullptr;
}

bool PlayerBullet::AcceptsCrystalExplosion(std::uint64_t objToPickupID, std::int32_t type) const {
    constexpr const char* kCall = "CrystalExplosioinServerRpc";
    if (!OfKind(kCall, BulletType::general)) return false;
    const SceneObject* object = Target(kCall, objToPickupID, tags::kCrystal);
    if (object == nullptr) return false;
    const Crystal* crystal = object->GetComponent<Crystal>();
    // The type goes on to the match rules and to every client's effect, so it has to be the one
    // the server's crystal holds.
    if (crystal == nullptr || crystal->type != type) return Refuse(kCall, "the crystal is not of that kind");
    return true;
}

}  // namespace arena
