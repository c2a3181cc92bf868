/*
 * On the server, SpawnObject gives an object its id, records it, sends its spawn record and then
 * runs its hooks, while SendChanges later compares parents and active flags with what was last
 * sent. On a client, ApplySpawns builds or matches copies from those records, and the On...
 * handlers look up later messages by id. Track and FinishDespawn are the two ends of an object's
 * life on both sides and keep the id table, the transform table and the transform sync in step.
 * Hooks may destroy objects, so loops that run them hold Ref handles and check these again before
 * use.
 */
#include "platform/net/replication_manager.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/net/instance_factory.h"
#include "platform/net/net_component.h"
#include "platform/net/network_runtime.h"
#include "platform/net/network_transform.h"
#include "platform/net/replicated_object.h"
#include "platform/net/replicated_value.h"
#include "platform/net/session_manager.h"
#include "platform/net/traffic_log.h"
#include "platform/net/transform_sync.h"

namespace arena {

namespace {

using net_protocol::MessageKind;

net_protocol::Pose LocalPose(const Transform& transform) {
    return {transform.localPosition, transform.localRotation, transform.localScale};
}

// The scale stays local even here, because ApplyParent writes it back to localScale after
// unparenting the copy.
net_protocol::Pose WorldPose(const Transform& transform) {
    return {transform.Position(), transform.Rotation(), transform.localScale};
}

}  // namespace

ReplicatedObject* ReplicationManager::FindSpawned(NetworkObjectId id) const {
    const auto found = m_Spawned.find(id);
    return found == m_Spawned.end() ? nullptr : found->second;
}

// The entry can outlast its object, in which case the handle gives null, just as for a client
// without an entry.
ReplicatedObject* ReplicationManager::PlayerObject(ClientId clientId) const {
    const auto found = m_PlayerObjects.find(clientId);
    return found == m_PlayerObjects.end() ? nullptr : found->second.Get();
}

ReplicatedObject* ReplicationManager::Instantiate(TemplateId templateId, ClientId owner, const glm::vec3& position,
                                                  const glm::quat& rotation, std::string& error) {
    return m_Factory.Instantiate(templateId, owner, position, rotation, error);
}

// The object must already be marked spawned, since its id is the key. Every entry made here is
// taken out again by FinishDespawn, which has to happen while the raw pointers are still good.
void ReplicationManager::Track(ReplicatedObject& object) {
    m_Spawned[object.NetworkObjectId()] = &object;
    m_ByTransform[&object.GetTransform()] = &object;
    m_SpawnedChanged = true;
    m_Transforms.Track(object);
}

// Stores the state that the spawn record carries, so SendChanges sends only what differs from it
// later. The object needs its id, and a networked parent must already be tracked, or the parent is
// stored as none.
void ReplicationManager::RememberSent(ReplicatedObject& object) {
    const Sent sent{object.NetworkObjectId(), &object.Object(), ParentNetworkId(object), object.Object().ActiveSelf()};
    // Ids grow with every spawn, so the new one normally goes last.
    if (m_Sent.empty() || m_Sent.back().id < sent.id) {
        m_Sent.push_back(sent);
        return;
    }
    // Keeps the list sorted for the binary searches: with ids 3 and 7 stored, 5 finds the place of
    // 7 and goes in before it. An id already present is overwritten, so there is one entry per
    // object.
    const auto at = std::lower_bound(m_Sent.begin(), m_Sent.end(), sent.id,
                                     [](const Sent& entry, NetworkObjectId id) { return entry.id < id; });
    if (at != m_Sent.end() && at->id == sent.id) {
        *at = sent;
    } else {
        m_Sent.insert(at, sent);
    }
}

void ReplicationManager::ForgetSent(NetworkObjectId id) {
    const auto at = std::lower_bound(m_Sent.begin(), m_Sent.end(), id,
                                     [](const Sent& entry, NetworkObjectId wanted) { return entry.id < wanted; });
    // An id that is not listed is ignored. That is the normal case on a client, where ApplySpawns
    // does not fill this list.
    if (at != m_Sent.end() && at->id == id) m_Sent.erase(at);
}

void ReplicationManager::SetPlayerObject(ClientId owner, ReplicatedObject& object) {
    m_PlayerObjects[owner] = MakeRef(&object);
    m_Session.SetPlayerObject(owner, object);
}

NetworkObjectId ReplicationManager::ParentNetworkId(const ReplicatedObject& object) const {
    return ParentNetworkId(object.GetTransform());
}

// Looks at the direct parent only. An object under a plain, unspawned parent counts as having
// none, even if a grandparent is spawned, and its pose is then sent in world space.
NetworkObjectId ReplicationManager::ParentNetworkId(const Transform& transform) const {
    const Transform* parent = transform.Parent();
    if (parent == nullptr) return kNoNetworkObject;
    const auto found = m_ByTransform.find(parent);
    return found == m_ByTransform.end() ? kNoNetworkObject : found->second->NetworkObjectId();
}

// A hook may despawn or destroy the object or alter its component list. The loop therefore walks a
// copy of the list and, before each call, checks that the object still exists and is still
// spawned; otherwise the remaining hooks are skipped.
void ReplicationManager::RunSpawnHooks(ReplicatedObject& object) {
    const Ref<ReplicatedObject> alive = MakeRef(&object);
    for (NetComponent* component : std::vector<NetComponent*>(object.NetComponents())) {
        if (alive.Get() == nullptr || !object.IsSpawned()) break;
        component->OnNetSpawn();
    }
}

void ReplicationManager::Drop(MessageKind kind, const std::string& reason) { m_Traffic.Drop("the server", kind, reason); }

// ---------------------------------------------------------------------------------------------
// Server

net_protocol::SpawnRecord ReplicationManager::MakeSpawnRecord(const ReplicatedObject& object) const {
    net_protocol::SpawnRecord record;
    record.networkObjectId = object.NetworkObjectId();
    record.ownerClientId = object.OwnerClientId();
    record.isSceneObject = object.IsSceneObject();
    record.destroyWithScene = object.destroyWithScene;
    record.activeSelf = object.Object().ActiveSelf();
    record.isPlayerObject = object.IsPlayerObject();
    record.sceneKey = object.SceneKey();
    record.templateId = object.SourceTemplate();
    record.parentId = ParentNetworkId(object);
    const Transform& transform = object.GetTransform();
    // The parent id also tells the receiver how to read the pose: ApplyParent takes it as local
    // under a networked parent and as world without one. Both must come from the same parent
    // lookup.
    record.pose = record.parentId != kNoNetworkObject ? LocalPose(transform) : WorldPose(transform);
    if (const NetworkTransform* sync = m_Transforms.Find(object.NetworkObjectId())) {
        record.transformInLocalSpace = sync->inLocalSpace;
        // Its copies play the pose back quantised from the first state on; a template's
        // instance has its template's scale on every peer.
        if (!record.isSceneObject) {
            record.quantisedPose = true;
            // An exact comparison: an object still at its built scale lets the receiver use its
            // own BuiltScale, while one rescaled since then has its real scale used from the pose.
            record.scaleFromTemplate = record.pose.scale == object.BuiltScale();
        }
    }
    // CopyFor prefers a code other than 0 to the template id and resolves it in its own template
    // list.
    if (!record.isSceneObject) record.templateCode = m_Runtime.GetEngine().GetTemplates().CodeOf(record.templateId);
    // One payload per component, in list order. The receiver matches them by position, so both
    // peers need the same components in the same order.
    for (const NetComponent* component : object.NetComponents()) {
        PayloadWriter state;
        component->WriteState(state);
        record.componentStates.push_back(state.Take());
    }
    // If every payload is empty, the list is replaced by one flag. An object without components
    // also gets the flag, because all_of is true for an empty range.
    record.statelessComponents = std::all_of(record.componentStates.begin(), record.componentStates.end(),
                                             [](const std::vector<std::uint8_t>& state) { return state.empty(); });
    if (record.statelessComponents) record.componentStates.clear();
    return record;
}

// The order matters. MarkSpawned supplies the id that Track, RememberSent and the record need, and
// the record is sent before the hooks run, so that a value a hook sends concerns an object clients
// have already been told of. A call for an object already spawned or destroyed does nothing.
void ReplicationManager::SpawnObject(ReplicatedObject& object, ClientId owner, bool destroyWithScene,
                                     bool playerObject) {
    Engine& engine = m_Runtime.GetEngine();
    Log& log = m_Traffic.GetLog();
    if (!m_Session.IsServer()) {
        log.Error("Only the server spawns objects (" + object.Object().name + ")");
        return;
    }
    if (object.IsSpawned() || object.Object().IsDestroyed()) return;
    // A client needs either a scene key to match or a template to build from; with neither, it
    // could not make a copy.
    if (!object.IsSceneObject() && object.SourceTemplate() == 0) {
        log.Error("Cannot spawn " + object.Object().name + ": it was not made from a template");
        return;
    }
    object.destroyWithScene = destroyWithScene;
    // Only a root object is marked. ApplySpawns applies the same test after parenting, so a copy
    // is treated like the server's object.
    if (!object.IsSceneObject() && !destroyWithScene && object.GetTransform().Parent() == nullptr) {
        engine.MarkPersistent(object.Object());
    }
    // Ids count up from 1 and are used up even if the object is soon despawned. WasSpawnedHere
    // relies on this: once 1 to 4 are given out the next id is 5, and any id from 1 to 4 counts as
    // spawned here.
    object.MarkSpawned(m_NextObjectId++, owner, playerObject);
    object.CollectNetComponents();
    Track(object);
    RememberSent(object);
    if (playerObject) SetPlayerObject(owner, object);
    m_Session.SendToClients(net_protocol::ToBytes(MakeSpawnRecord(object)));
    RunSpawnHooks(object);
}

// Objects already spawned are skipped, so calling this after an additive load picks up just the
// new ones. The server owns each of them, and a player flag set earlier is kept.
std::vector<ReplicatedObject*> ReplicationManager::SpawnSceneObjects() {
    std::vector<ReplicatedObject*> spawned;
    for (SceneObject* sceneObject : m_Runtime.GetEngine().Objects()) {
        auto* object = sceneObject->GetComponent<ReplicatedObject>();
        if (object == nullptr || !object->IsSceneObject() || object->IsSpawned()) continue;
        object->MarkSpawned(m_NextObjectId++, kServerClientId, object->IsPlayerObject());
        object->CollectNetComponents();
        Track(*object);
        spawned.push_back(object);
    }
    // Parents once all of them are spawned, so a child placed before its parent finds it.
    for (ReplicatedObject* object : spawned) {
        // For example, a child with id 4 may come before its parent with id 5. Stored in the first
        // loop, its parent would be none, and SendChanges would then send a parent change the
        // spawn record already covered.
        RememberSent(*object);
    }
    return spawned;
}

// Without destroy, the object stays in the server's scene and can be spawned again under a new id.
// With it, the despawn is finished first, so the destruction callback finds the object no longer
// spawned and does not send a second message.
void ReplicationManager::DespawnObject(ReplicatedObject& object, bool destroy) {
    if (!m_Session.IsServer()) {
        m_Traffic.GetLog().Error("Only the server despawns objects (" + object.Object().name + ")");
        return;
    }
    if (!object.IsSpawned()) return;
    FinishDespawn(object, destroy);
    if (destroy) m_Factory.DestroyLocalCopy(object);
}

// Shared teardown for server and client; only the server sends. The id is read at the start, and
// every table is cleared before the hooks run.
void ReplicationManager::FinishDespawn(ReplicatedObject& object, bool destroyOnClients) {
    const NetworkObjectId id = object.NetworkObjectId();
    if (m_Session.IsServer()) m_Session.SendToClients(net_protocol::ToBytes(net_protocol::Despawn{id, destroyOnClients}));
    m_Spawned.erase(id);
    ForgetSent(id);
    m_ByTransform.erase(&object.GetTransform());
    // Children of this object now have no networked parent, though the hierarchy itself may not
    // have changed. The flag makes SendChanges look again.
    m_SpawnedChanged = true;
    m_Transforms.Untrack(id);
    if (object.IsPlayerObject()) {
        const auto player = m_PlayerObjects.find(object.OwnerClientId());
        // The client may have been given another player object since, and that newer entry must
        // stay.
        if (player != m_PlayerObjects.end() && player->second.Get() == &object) m_PlayerObjects.erase(player);
    }
    // Marked before the hooks, so a hook that destroys the object does not enter this method again
    // through OnReplicatedObjectDestroyed.
    object.MarkDespawned();
    for (NetComponent* component : std::vector<NetComponent*>(object.NetComponents())) component->OnNetDespawn();
}

// Collects first, because DespawnObject erases from the map being walked. Handles are kept because
// despawning one object may destroy others in the list, such as its children.
void ReplicationManager::DespawnOwnedBy(ClientId clientId) {
    std::vector<Ref<ReplicatedObject>> owned;
    for (const auto& [id, object] : m_Spawned) {
        if (object->OwnerClientId() == clientId) owned.push_back(MakeRef(object));
    }
    for (const Ref<ReplicatedObject>& handle : owned) {
        if (ReplicatedObject* object = handle.Get()) DespawnObject(*object, true);
    }
}

void ReplicationManager::DespawnEverything() {
    std::vector<Ref<ReplicatedObject>> spawned;
    for (const auto& [id, object] : m_Spawned) spawned.push_back(MakeRef(object));
    for (const Ref<ReplicatedObject>& handle : spawned) {
        ReplicatedObject* object = handle.Get();
        if (object == nullptr || !object->IsSpawned()) continue;
        FinishDespawn(*object, true);
        // Scene objects belong to the loaded scene and stay on this peer, unspawned.
        if (!object->IsSceneObject()) m_Factory.DestroyLocalCopy(*object);
    }
    m_Spawned.clear();
    m_Sent.clear();
    m_ByTransform.clear();
    m_SpawnedChanged = true;
    m_Transforms.Clear();
    m_PlayerObjects.clear();
    // Begin restarts ids at 1, so an id left here could match an unrelated object of the next
    // session and hide a drop that should be logged.
    m_LocallyGone.clear();
}

// Values changed before the spawn need no message of their own, since the spawn record carries the
// component state. Calls on a client are ignored without an error.
void ReplicationManager::SendValue(const ReplicatedObject& object, std::uint16_t componentIndex,
                                   std::uint16_t valueIndex, std::span<const std::uint8_t> value) {
    if (!m_Session.IsServer() || !object.IsSpawned()) return;
    m_Session.SendToClients(
        net_protocol::ToBytes(net_protocol::ValueUpdate{object.NetworkObjectId(), componentIndex, valueIndex, value}));
}

void ReplicationManager::SendChanges() {
    const std::uint64_t hierarchyVersion = m_Runtime.GetEngine().HierarchyVersion();
    // Both conditions are needed. If a child is already under a plain object and that object is
    // then spawned, the hierarchy version stays the same but the child's parent id goes from none
    // to the new id.
    if (hierarchyVersion == m_SentHierarchyVersion && !m_SpawnedChanged) return;
    m_SentHierarchyVersion = hierarchyVersion;
    m_SpawnedChanged = false;
    // The entries hold raw object pointers, so FinishDespawn must remove an entry before its
    // object is freed.
    for (Sent& sent : m_Sent) {
        const Transform& transform = sent.object->transform;
        // Most objects have no parent and never had one: no lookup for them.
        const NetworkObjectId parent = transform.Parent() == nullptr ? kNoNetworkObject : ParentNetworkId(transform);
        // Moving from one plain parent to another compares none with none and sends nothing. When
        // the id does change, the pose goes along, because the space it is measured in changes
        // too.
        if (parent != sent.parent) {
            sent.parent = parent;
            const net_protocol::Pose pose = parent != kNoNetworkObject ? LocalPose(transform) : WorldPose(transform);
            m_Session.SendToClients(net_protocol::ToBytes(net_protocol::ParentChange{sent.id, parent, pose}));
        }
        const bool active = sent.object->ActiveSelf();
        if (active != sent.active) {
            sent.active = active;
            m_Session.SendToClients(net_protocol::ToBytes(net_protocol::ActiveChange{sent.id, active}));
        }
    }
}

// On a client the server's despawn for this id is still to come. The id is remembered so that
// OnDespawn can accept that message quietly instead of logging an unknown object.
void ReplicationManager::OnReplicatedObjectDestroyed(ReplicatedObject& object) {
    if (!object.IsSpawned()) return;
    const NetworkObjectId id = object.NetworkObjectId();
    FinishDespawn(object, true);
    if (!m_Session.IsServer() && m_Session.IsListening()) m_LocallyGone.insert(id);
}

// ---------------------------------------------------------------------------------------------
// Client

ReplicatedObject* ReplicationManager::CopyFor(const net_protocol::SpawnRecord& record,
                                              std::unordered_map<std::uint64_t, ReplicatedObject*>& sceneObjects) {
    const std::string id = std::to_string(record.networkObjectId);
    if (m_Spawned.contains(record.networkObjectId)) {
        Drop(MessageKind::Spawn, "object " + id + " is already spawned");
        return nullptr;
    }
    if (record.isSceneObject) {
        const auto found = sceneObjects.find(record.sceneKey);
        if (found == sceneObjects.end()) {
            Drop(MessageKind::Spawn, "no scene object matches object " + id);
            return nullptr;
        }
        ReplicatedObject* object = found->second;
        // Each scene object can be claimed once. A second record with the same key finds nothing
        // and is dropped, rather than giving one object two ids.
        sceneObjects.erase(found);
        return object;
    }
    TemplateId templateId = record.templateId;
    // The code is turned into this peer's own template id, which is what the factory takes. With
    // code 0 the id in the record is used as it is.
    if (record.templateCode != 0) {
        const Template* coded = m_Runtime.GetEngine().GetTemplates().FindByCode(record.templateCode);
        if (coded == nullptr) {
            Drop(MessageKind::Spawn, "object " + id + ": unknown template code " + std::to_string(record.templateCode));
            return nullptr;
        }
        templateId = coded->Id();
    }
    std::string error;
    ReplicatedObject* object =
        m_Factory.Instantiate(templateId, record.ownerClientId, record.pose.position, record.pose.rotation, error);
    if (object == nullptr) Drop(MessageKind::Spawn, "object " + id + ": " + error);
    return object;
}

// Works in passes over the batch: make and register every copy, set parents, run spawn hooks, then
// restore poses and notify values. A record that fails is dropped alone and the rest go on.
void ReplicationManager::ApplySpawns(const std::vector<net_protocol::SpawnRecord>& records, bool withScene) {
    std::unordered_map<std::uint64_t, ReplicatedObject*> sceneObjects;
    // The scan runs at most once, and only if some record needs it: the first scene record fills
    // the whole table and the loop ends. Objects already spawned are left out.
    for (const net_protocol::SpawnRecord& record : records) {
        if (!record.isSceneObject) continue;
        for (SceneObject* sceneObject : m_Runtime.GetEngine().Objects()) {
            auto* object = sceneObject->GetComponent<ReplicatedObject>();
            if (object != nullptr && object->IsSceneObject() && !object->IsSpawned()) {
                sceneObjects[object->SceneKey()] = object;
            }
        }
        break;
    }

    // The record pointer refers to the caller's vector, which must stay unchanged during the call.
    // The pose is a copy because its scale may be replaced by the template's.
    struct Applied {
        Ref<ReplicatedObject> object;
        const net_protocol::SpawnRecord* record;
        net_protocol::Pose pose;
    };
    std::vector<Applied> applied;
    for (const net_protocol::SpawnRecord& record : records) {
        ReplicatedObject* object = CopyFor(record, sceneObjects);
        if (object == nullptr) continue;
        object->CollectNetComponents();
        // Without the stateless flag the counts must agree exactly: three payloads for two
        // components are refused before any is read. With the flag, every component is handed an
        // empty payload and may still reject it.
        bool statesMatch =
            record.statelessComponents || object->NetComponents().size() == record.componentStates.size();
        for (std::size_t i = 0; statesMatch && i < object->NetComponents().size(); ++i) {
            PayloadReader reader(record.statelessComponents ? std::span<const std::uint8_t>{}
                                                            : std::span<const std::uint8_t>(record.componentStates[i]));
            statesMatch = object->NetComponents()[i]->ReadState(reader);
        }
        // Nothing has been registered yet, so a made copy can simply be destroyed. A scene object
        // stays in the scene, unspawned.
        if (!statesMatch) {
            Drop(MessageKind::Spawn,
                 "the state of object " + std::to_string(record.networkObjectId) + " does not match its components");
            if (!record.isSceneObject) m_Factory.DestroyLocalCopy(*object);
            continue;
        }
        object->MarkSpawned(record.networkObjectId, record.ownerClientId, record.isPlayerObject);
        object->destroyWithScene = record.destroyWithScene;
        object->Object().SetActive(record.activeSelf);
        Track(*object);
        // The lookup works only after Track has handed the object to the transform sync.
        if (NetworkTransform* sync = m_Transforms.Find(record.networkObjectId)) {
            sync->inLocalSpace = record.transformInLocalSpace;
        }
        // The id is live again, so a later despawn for it must act on this object.
        m_LocallyGone.erase(record.networkObjectId);
        if (record.isPlayerObject) SetPlayerObject(record.ownerClientId, *object);
        net_protocol::Pose pose = record.pose;
        if (record.scaleFromTemplate) pose.scale = object->BuiltScale();
        applied.push_back({MakeRef(object), &record, pose});
    }
    // Parents after every object of the batch exists, so order within it does not matter.
    for (const Applied& entry : applied) {
        ReplicatedObject* object = entry.object.Get();
        if (object == nullptr) continue;
        // If the parent is unknown or would form a loop, the copy becomes a root object. That
        // second call cannot fail.
        if (!ApplyParent(*object, entry.record->parentId, entry.pose)) {
            ApplyParent(*object, kNoNetworkObject, entry.pose);
        }
        if (!entry.record->isSceneObject && !entry.record->destroyWithScene &&
            object->GetTransform().Parent() == nullptr) {
            m_Runtime.GetEngine().MarkPersistent(object->Object());
        }
    }
    // Hooks read this through SpawningWithScene, so it is set just for this loop and cleared
    // before the values are notified.
    m_SpawningWithScene = withScene;
    for (const Applied& entry : applied) {
        if (ReplicatedObject* object = entry.object.Get()) RunSpawnHooks(*object);
    }
    m_SpawningWithScene = false;
    for (const Applied& entry : applied) {
        ReplicatedObject* object = entry.object.Get();
        if (object == nullptr || !object->IsSpawned()) continue;
        // A copy stands where the snapshot puts it, whatever its spawn hooks placed it at;
        // only the owner places its own object.
        if (object->OwnerClientId() != m_Session.LocalClientId()) {
            if (!ApplyParent(*object, entry.record->parentId, entry.pose)) {
                ApplyParent(*object, kNoNetworkObject, entry.pose);
            }
            object->GetTransform().MarkJump();
            if (NetworkTransform* sync = m_Transforms.Find(object->NetworkObjectId())) sync->StartOverHere();
        }
        // Runs after all hooks and poses of the batch, so a listener finds the other copies in
        // place. As a listener may destroy its own object, the handle is checked before each
        // component.
        for (NetComponent* component : std::vector<NetComponent*>(object->NetComponents())) {
            if (entry.object.Get() == nullptr || !object->IsSpawned()) break;
            component->NotifyValuesFromSpawn();
        }
    }
}

// Returns false before changing anything if the parent is not spawned or lies under the object.
// With C under B under A, a request to put A under C walks C, B, A and stops at A. An object named
// as its own parent is caught at the first step.
bool ReplicationManager::ApplyParent(ReplicatedObject& object, NetworkObjectId parentId,
                                     const net_protocol::Pose& pose) {
    Transform& transform = object.GetTransform();
    if (parentId == kNoNetworkObject) {
        transform.SetParent(nullptr, false);
        transform.SetPosition(pose.position);
        transform.SetRotation(pose.rotation);
        transform.localScale = pose.scale;
        return true;
    }
    ReplicatedObject* parent = FindSpawned(parentId);
    if (parent == nullptr) return false;
    // A parent inside the object's own subtree would make a loop.
    for (const Transform* at = &parent->GetTransform(); at != nullptr; at = at->Parent()) {
        if (at == &transform) return false;
    }
    // The parent is set first, since the pose is relative to it; the three writes then replace
    // whatever local values the object had.
    transform.SetParent(&parent->GetTransform(), false);
    transform.localPosition = pose.position;
    transform.localRotation = pose.rotation;
    transform.localScale = pose.scale;
    return true;
}

void ReplicationManager::OnDespawn(const net_protocol::Despawn& message) {
    ReplicatedObject* object = FindSpawned(message.networkObjectId);
    if (object == nullptr) {
        // The erase both tests and uses up the note, so a repeated despawn for the same id is
        // logged as unknown.
        if (m_LocallyGone.erase(message.networkObjectId) > 0) return;
        return Drop(MessageKind::Despawn, "unknown object " + std::to_string(message.networkObjectId));
    }
    FinishDespawn(*object, message.destroy);
    // A copy made at run time is removed even if the server keeps its object, because a new spawn
    // would build a fresh copy. A scene object is kept unless the server asks for its destruction,
    // so a later record can match it again.
    if (!object->IsSceneObject() || message.destroy) m_Factory.DestroyLocalCopy(*object);
}

// The component index is checked before it is used on the list, while a bad value index shows up
// as null from the component. Each failure drops this one message and leaves the object spawned.
void ReplicationManager::OnValue(const net_protocol::ValueUpdate& message) {
    ReplicatedObject* object = FindSpawned(message.networkObjectId);
    if (object == nullptr) return Drop(MessageKind::Value, "unknown object " + std::to_string(message.networkObjectId));
    if (message.componentIndex >= object->NetComponents().size()) return Drop(MessageKind::Value, "no such component");
    ReplicatedValueBase* value = object->NetComponents()[message.componentIndex]->ReplicatedValueAt(message.valueIndex);
    if (value == nullptr) return Drop(MessageKind::Value, "no such value");
    PayloadReader reader(message.value);
    if (!value->ReadValue(reader, true, true)) Drop(MessageKind::Value, "the value does not match its type");
}

void ReplicationManager::OnParent(const net_protocol::ParentChange& message) {
    ReplicatedObject* object = FindSpawned(message.networkObjectId);
    if (object == nullptr) return Drop(MessageKind::Parent, "unknown object " + std::to_string(message.networkObjectId));
    // On failure the object keeps its present parent and pose, unlike in ApplySpawns, which falls
    // back to no parent.
    if (!ApplyParent(*object, message.parentId, message.pose)) {
        Drop(MessageKind::Parent, "parent " + std::to_string(message.parentId) + " is unknown or a child");
    }
}

// Inactive objects stay in the spawned table, so one that was switched off can still be found and
// switched on.
void ReplicationManager::OnActive(const net_protocol::ActiveChange& message) {
    ReplicatedObject* object = FindSpawned(message.networkObjectId);
    if (object == nullptr) return Drop(MessageKind::Active, "unknown object " + std::to_string(message.networkObjectId));
    object->Object().SetActive(message.active);
}

}  // namespace arena
