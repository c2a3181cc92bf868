/*
 * Drives the frame loop and owns the scene objects until their memory is released. Tick turns
 * clock time into fixed steps, then runs frame hooks, routines, delayed destroys and, if enabled,
 * presentation. New components wait in m_PendingCreate during a scene build, then in
 * m_PendingStart until they are active. Destroying an object marks it and takes it out of lookups
 * and queues at once, but its memory stays until ReleaseDestroyed at the end of Tick, so a walk in
 * progress can still test its pointers.
 */
#include "platform/core/engine.h"

#include <algorithm>
#include <bit>

#include "platform/core/real_clock.h"

namespace arena {

Engine::Engine(EngineConfig config)
    : m_Clock(config.clock ? std::move(config.clock) : std::make_unique<RealClock>()),
      m_Random(config.seed),
      m_Data(std::move(config.dataRoot)),
      m_Store(config.prefsDirectory.empty() ? PersistentStore::DefaultDirectory("arena") : config.prefsDirectory,
              m_Log, config.persistentStore) {
    m_LastNow = m_Clock->Now();
    m_Presentation = config.presentation;
}

Engine::~Engine() {
    // Runs the OnDestroyed hooks while the systems still exist. The hook lists point into the
    // objects, so they are emptied before the objects go.
    DestroySceneObjects(false);
    for (std::vector<HookEntry>& list : m_HookComponents) list.clear();
    m_Released.clear();
    m_Objects.clear();
    // Last added goes first; while a system goes, GetSystem finds only the ones still there.
    while (!m_Systems.empty()) {
        std::unique_ptr<EngineSystem> last = std::move(m_Systems.back());
        m_Systems.pop_back();
        m_SystemByType.clear();
        last.reset();
    }
    m_SystemByType.clear();
    m_PerEngine.clear();
}

void Engine::Tick() {
    const std::chrono::nanoseconds now = m_Clock->Now();
    // A clock that steps back counts as no time passed.
    const std::chrono::nanoseconds delta = std::max(now - m_LastNow, std::chrono::nanoseconds(0));
    m_LastNow = now;
    const float frameDelta = std::chrono::duration<float>(delta).count();
    m_Time.time += std::chrono::duration<double>(delta).count();
    ++m_Time.frameCount;

    m_Scenes.CompletePendingLoads();
    for (const auto& system : m_Systems) system->BeforeFrame();

    // The cap limits how many steps a long stall can cause; m_Time.time has already taken the
    // whole delta.
    m_Accumulator += std::min(delta, kMaxFrameDelta);
    // The remainder carries over: if the step were 20 ms and 50 ms had gathered, two steps would
    // run, 10 ms would stay and fixedStepFraction would be 0.5.
    while (m_Accumulator >= kFixedStep) {
        m_Accumulator -= kFixedStep;
        RunFixedStep();
    }

    // Each fixed step left its own step length here, so the frame's value is set only after them.
    m_Time.deltaTime = frameDelta;
    m_Time.fixedStepFraction = static_cast<float>(static_cast<double>(m_Accumulator.count()) /
                                                  static_cast<double>(kFixedStep.count()));
    RunFrameHooks();
    m_Routines.RunDue(m_Time.time);
    // An object due now could still run its frame hooks and routines, but is gone before
    // presentation.
    RunDelayedDestroys();
    for (const auto& system : m_Systems) system->AfterFrame();
    if (m_Presentation) RunPresentation();
    ReleaseDestroyed();
}

std::chrono::nanoseconds Engine::UntilNextFixedStep() const {
    // Time already gathered brings the step closer: with a 20 ms step and 5 ms left over, it is
    // due 15 ms after the last frame.
    const std::chrono::nanoseconds due = m_LastNow + kFixedStep - m_Accumulator;
    return std::max(due - m_Clock->Now(), std::chrono::nanoseconds(0));
}

std::chrono::nanoseconds Engine::SinceLastFrame() const {
    return std::max(m_Clock->Now() - m_LastNow, std::chrono::nanoseconds(0));
}

// Render follows the OnPresent hooks, so it sees what they moved; the GUI hooks come between
// Render and Present.
void Engine::RunPresentation() {
    for (const auto& system : m_Systems) system->BeforePresentation();
    RunStartedHooks(Component::kPresentHook, [](Component& component) { component.OnPresent(); });
    for (const auto& system : m_Systems) system->Render();
    RunStartedHooks(Component::kGuiPassHook, [](Component& component) { component.OnGuiPass(); });
    for (const auto& system : m_Systems) system->Present();
}

void Engine::RunFixedStep() {
    m_Time.inFixedStep = true;
    // Code that reads deltaTime thus gets the right length in a fixed step as well as in a frame
    // hook.
    m_Time.deltaTime = m_Time.fixedDeltaTime;
    m_Time.fixedTime += m_Time.fixedDeltaTime;
    ++m_FixedStepCount;
    // The poses around the step, for drawing them blended and for telling what moved since;
    // an engine nobody watches saves itself the pass over every object.
    if (m_Presentation) {
        for (const auto& object : m_Objects) object->transform.BeginFixedStep(m_FixedStepCount);
    }
    RunPendingStarts();
    RunStartedHooks(Component::kFixedStepHook, [](Component& component) { component.OnFixedStep(); });
    // Systems step after the components, so they can act on what the hooks set in this same step.
    for (const auto& system : m_Systems) system->FixedStep(m_Time.fixedDeltaTime);
    if (m_Presentation) {
        for (const auto& object : m_Objects) object->transform.EndFixedStep(m_FixedStepCount);
    }
    m_Time.inFixedStep = false;
}

void Engine::RunFrameHooks() {
    // A short frame may have had no fixed step, so starts cannot be left to RunFixedStep.
    RunPendingStarts();
    RunStartedHooks(Component::kFrameHook, [](Component& component) { component.OnFrame(); });
}

namespace {

// Creation order of the objects, then the components' places on them.
bool ListedBefore(const SceneObject& object, std::uint32_t index, const SceneObject& otherObject,
                  std::uint32_t otherIndex) {
    // Component 5 of object 3 comes before component 0 of object 7; the index decides only within
    // one object.
    return object.Id() != otherObject.Id() ? object.Id() < otherObject.Id() : index < otherIndex;
}

}  // namespace

// Components attached during the walk join the list only once it has ended: none of them has
// started, so they would not have run in this pass anyway. Destroyed ones are skipped and dropped
// when reached; the memory of a destroyed object stays until the frame's end.
template <class Hook>
void Engine::RunStartedHooks(std::uint8_t hookBit, Hook hook) {
    // The bits 1, 2, 4 and 8 map to lists 0 to 3.
    const auto listIndex = static_cast<std::size_t>(std::countr_zero(hookBit));
    std::vector<HookEntry>& list = m_HookComponents[listIndex];
    // While this is set, ListForHooks sends additions for this list to m_HookComponentsLater, so
    // the list cannot move during the walk.
    m_WalkingHook = listIndex;
    // Cleared before the walk, so that a hook destroying an object whose entry was already passed
    // sets it again for ReleaseDestroyed.
    m_HookMayHoldDestroyed[listIndex] = false;
    // The components and objects of a pass are scattered in memory and mostly out of the cache
    // by the next step: each is asked for a few visits before it is needed.
    constexpr std::size_t kAhead = 4;
    const std::size_t count = list.size();
    std::size_t kept = 0;
    for (std::size_t index = 0; index < count; ++index) {
        if (index + kAhead < count) {
            __builtin_prefetch(list[index + kAhead].component);
            __builtin_prefetch(&list[index + kAhead].object->m_Destroyed);
        }
        const HookEntry entry = list[index];
        Component& component = *entry.component;
        const SceneObject& object = *entry.object;
        if (object.IsDestroyed() || (component.m_EmptyHooks & hookBit) != 0) continue;
        // A hook may disable, deactivate or destroy what the next one would reach.
        if (component.m_Started && component.enabled && object.ActiveInHierarchy()) {
            hook(component);
            // The empty default has just run, so the entry is dropped for good. An override must
            // not call the base version, or it would be dropped as well.
            if ((component.m_EmptyHooks & hookBit) != 0) continue;
        }
        // Kept entries close up over dropped ones: from A, B, C without B, C moves to slot 1 and
        // the size becomes 2. Disabled or inactive ones are kept, since they may come back.
        list[kept++] = entry;
    }
    list.resize(kept);
    // kHooks matches no list, so it stands for no walk in progress.
    m_WalkingHook = kHooks;
    const std::vector<HookEntry> later = std::move(m_HookComponentsLater);
    m_HookComponentsLater.clear();
    for (const HookEntry& entry : later) {
        if (!entry.object->IsDestroyed()) InsertHookEntry(list, entry);
    }
}

void Engine::InsertHookEntry(std::vector<HookEntry>& list, HookEntry entry) {
    const auto before = [](const HookEntry& listed, const HookEntry& added) {
        return ListedBefore(*listed.object, listed.component->m_Index, *added.object, added.component->m_Index);
    };
    // Ids grow with creation, so a new object's component goes at the end.
    if (list.empty() || before(list.back(), entry)) {
        list.push_back(entry);
        return;
    }
    // Reached when an older object gains a component: it goes to its place in creation order, not
    // to the end.
    list.insert(std::lower_bound(list.begin(), list.end(), entry, before), entry);
}

// Enters the component for each hook in use, overridden or not; the first run of an empty default
// removes it again. Without presentation only lists 0 and 1, the frame and fixed-step hooks, are
// filled.
void Engine::ListForHooks(Component& component) {
    // An engine nobody watches never walks the presentation hooks.
    const std::size_t hooks = m_Presentation ? kHooks : 2;
    const HookEntry entry{&component, &component.Object()};
    for (std::size_t hook = 0; hook < hooks; ++hook) {
        if (hook == m_WalkingHook) {
            m_HookComponentsLater.push_back(entry);
        } else {
            InsertHookEntry(m_HookComponents[hook], entry);
        }
    }
}

// Skips the pass when nothing was added, no activation changed and no component that waited only
// for its enabled flag has it set. That flag is a plain field whose change raises no version, so
// it has to be polled.
void Engine::RunPendingStarts() {
    if (m_PendingAdded == m_PendingSettledAdded && m_ActivationVersion == m_PendingSettledVersion &&
        std::none_of(m_PendingOnEnabled.begin(), m_PendingOnEnabled.end(),
                     [](const Component* component) { return component->enabled; })) {
        return;
    }
    // Inactive components stay pending; components made by an OnStart start in this pass.
    m_PendingOnEnabled.clear();
    // Goes by index because an OnStart may append to the vector, which would invalidate iterators.
    for (std::size_t i = 0; i < m_PendingStart.size();) {
        Component* component = m_PendingStart[i];
        if (component->Object().IsDestroyed()) {
            m_PendingStart.erase(m_PendingStart.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (!component->IsActiveAndEnabled()) {
            if (!component->enabled && !component->Object().IsDestroyed() && component->Object().ActiveInHierarchy()) {
                m_PendingOnEnabled.push_back(component);
            }
            ++i;
            continue;
        }
        // Removed and marked before OnStart, which may itself change m_PendingStart.
        m_PendingStart.erase(m_PendingStart.begin() + static_cast<std::ptrdiff_t>(i));
        component->m_Started = true;
        component->OnStart();
    }
    m_PendingSettledAdded = m_PendingAdded;
    m_PendingSettledVersion = m_ActivationVersion;
}

void Engine::RunDelayedDestroys() {
    const double now = m_Time.time;
    std::vector<Ref<SceneObject>> due;
    // Due objects are collected first and destroyed afterwards, since an OnDestroyed may add to
    // m_DelayedDestroys, which must not change during this walk.
    std::erase_if(m_DelayedDestroys, [&](const DelayedDestroy& entry) {
        if (entry.due > now) return false;
        due.push_back(entry.object);
        return true;
    });
    for (const Ref<SceneObject>& object : due) {
        if (SceneObject* target = object.Get()) DestroyNow(*target);
    }
}

void Engine::ReleaseDestroyed() {
    if (!m_HasDestroyed) return;
    m_HasDestroyed = false;
    for (std::size_t hook = 0; hook < kHooks; ++hook) {
        if (!m_HookMayHoldDestroyed[hook]) continue;
        m_HookMayHoldDestroyed[hook] = false;
        // Entries hold raw pointers, so they must leave before the objects' memory does.
        std::erase_if(m_HookComponents[hook], [](const HookEntry& entry) { return entry.object->IsDestroyed(); });
    }
    // A stable partition keeps the survivors in creation order, on which Find's choice among equal
    // names depends.
    auto firstDead = std::stable_partition(m_Objects.begin(), m_Objects.end(),
                                           [](const auto& object) { return !object->IsDestroyed(); });
    // The dead move out before they are freed, so m_Objects is already consistent when their
    // destructors run.
    std::move(firstDead, m_Objects.end(), std::back_inserter(m_Released));
    m_Objects.erase(firstDead, m_Objects.end());
    m_Released.clear();
}

SceneObject& Engine::CreateObject(std::string name, Transform* parent) {
    const SceneHandle scene = m_InSceneBuild ? m_BuildingScene : m_Scenes.ActiveScene();
    auto object = std::make_unique<SceneObject>(*this, ++m_LastId, std::move(name), scene);
    SceneObject& created = *object;
    Register(std::move(object), parent);
    return created;
}

void Engine::Register(std::unique_ptr<SceneObject> object, Transform* parent) {
    // Only root objects of a scene build are numbered, from 0 in creation order, so the same build
    // gives the same numbers.
    if (m_InSceneBuild && parent == nullptr) object->placementIndex = m_NextPlacementIndex++;
    if (parent != nullptr) {
        // A child belongs to its parent's scene, whichever scene CreateObject chose.
        object->m_Scene = parent->Object().Scene();
        object->transform.SetParent(parent, false);
    }
    m_ById[object->Id()] = object.get();
    m_Objects.push_back(std::move(object));
}

SceneObject& Engine::CreateInstance(const Template& source, const glm::vec3& position, const glm::quat& rotation,
                                    Transform* parent) {
    SceneObject& object = CreateObject(source.Name() + "(Clone)", parent);
    // The pose is set before BuildInto, so components made there find it in place.
    object.transform.SetPosition(position);
    object.transform.SetRotation(rotation);
    object.m_Building = true;
    source.BuildInto(object);
    object.CreatePendingComponents();
    return object;
}

SceneObject& Engine::CreateInstance(const Template& source) {
    return CreateInstance(source, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

void Engine::OnComponentAttached(Component& component) {
    // EndSceneBuild calls this again for each waiting component once the flag is off.
    if (m_InSceneBuild) {
        m_PendingCreate.push_back(&component);
        return;
    }
    component.m_Created = true;
    // Queued before OnCreate, so that if OnCreate destroys its own object, DestroyNow finds the
    // entry and removes it.
    m_PendingStart.push_back(&component);
    ++m_PendingAdded;
    component.OnCreate();
}

void Engine::Destroy(SceneObject& object, float delaySeconds) {
    if (object.IsDestroyed()) return;
    if (delaySeconds > 0.0f) {
        // Stores the due time, not the delay: at 10 s with a delay of 2.5, the object goes in the
        // first frame whose time reaches 12.5.
        m_DelayedDestroys.push_back({object.SelfRef(), m_Time.time + delaySeconds});
        return;
    }
    DestroyNow(object);
}

void Engine::DestroyNow(SceneObject& object) {
    if (object.IsDestroyed()) return;
    std::vector<SceneObject*> subtree{&object};
    // The vector grows while it is walked, so parents come before their children and the loop ends
    // when no new child turns up.
    for (std::size_t i = 0; i < subtree.size(); ++i) {
        for (Transform* child : subtree[i]->transform.Children()) subtree.push_back(&child->Object());
    }
    // The whole subtree is marked before any OnDestroyed runs, so a hook sees all of it as
    // destroyed and a nested Destroy on it returns at once.
    for (SceneObject* dying : subtree) {
        dying->MarkDestroyed();
        m_ById.erase(dying->Id());
    }
    m_HasDestroyed = true;
    m_HookMayHoldDestroyed.fill(true);
    for (SceneObject* dying : subtree) {
        for (const auto& component : dying->Components()) {
            m_Routines.StopOwner(*component, true);
            std::erase(m_PendingStart, component.get());
            std::erase(m_PendingOnEnabled, component.get());
            std::erase(m_PendingCreate, component.get());
            // A component still waiting for the end of a scene build never had OnCreate, so it
            // gets no OnDestroyed either.
            if (component->m_Created) component->OnDestroyed();
        }
    }
    // Only the top object is unlinked; those below stay attached to parents that die with them.
    if (Transform* parent = object.transform.Parent()) parent->DetachChild(&object.transform);
    object.transform.m_Parent = nullptr;
    ++m_HierarchyVersion;
}

void Engine::MarkPersistent(SceneObject& object) {
    // Starts from the root, so marking a child keeps its whole tree.
    Transform& root = object.transform.Root();
    std::vector<Transform*> subtree{&root};
    for (std::size_t i = 0; i < subtree.size(); ++i) {
        subtree[i]->Object().m_Scene = kPersistentScene;
        for (Transform* child : subtree[i]->Children()) subtree.push_back(child);
    }
}

void Engine::DestroySceneObjects(bool keepPersistent) {
    const auto kept = [keepPersistent](const SceneObject& object) {
        return keepPersistent && object.Scene() == kPersistentScene;
    };
    // Objects made by an OnDestroyed here are past the count and stay.
    const std::size_t count = m_Objects.size();
    for (std::size_t index = 0; index < count; ++index) {
        SceneObject* object = m_Objects[index].get();
        if (object->IsDestroyed() || kept(*object)) continue;
        // A scene's object that was put under a kept one (a box a character carries) still goes
        // with its scene; under one that goes too, it goes with that one.
        const Transform* parent = object->transform.Parent();
        if (parent != nullptr && !kept(parent->Object())) continue;
        DestroyNow(*object);
    }
}

void Engine::BeginSceneBuild(SceneHandle scene) {
    m_InSceneBuild = true;
    m_BuildingScene = scene;
    m_NextPlacementIndex = 0;
}

void Engine::EndSceneBuild() {
    // Must be off before the loop, or OnComponentAttached would only queue the components again.
    m_InSceneBuild = false;
    const std::vector<Component*> pending = std::move(m_PendingCreate);
    m_PendingCreate.clear();
    for (Component* component : pending) {
        // An earlier OnCreate in this loop may have destroyed the object, and DestroyNow cannot
        // reach the local list.
        if (!component->Object().IsDestroyed()) OnComponentAttached(*component);
    }
}

// Needs no check for destroyed objects, because DestroyNow erases their ids at once.
SceneObject* Engine::FindById(ObjectId id) const {
    const auto found = m_ById.find(id);
    return found == m_ById.end() ? nullptr : found->second;
}

// Of several active objects with the name, the oldest is returned.
SceneObject* Engine::Find(std::string_view name) const {
    for (const auto& object : m_Objects) {
        if (!object->IsDestroyed() && object->name == name && object->ActiveInHierarchy()) return object.get();
    }
    return nullptr;
}

std::vector<SceneObject*> Engine::FindWithTag(std::string_view tag) const {
    std::vector<SceneObject*> found;
    for (const auto& object : m_Objects) {
        if (!object->IsDestroyed() && object->tag == tag && object->ActiveInHierarchy()) found.push_back(object.get());
    }
    return found;
}

// Inactive objects are included, unlike in Find and FindWithTag.
std::vector<SceneObject*> Engine::Objects() const {
    std::vector<SceneObject*> live;
    live.reserve(m_Objects.size());
    for (const auto& object : m_Objects) {
        if (!object->IsDestroyed()) live.push_back(object.get());
    }
    return live;
}

}  // namespace arena
