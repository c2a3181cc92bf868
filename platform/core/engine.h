#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/data_folder.h"
#include "platform/core/engine_config.h"
#include "platform/core/engine_system.h"
#include "platform/core/frame_time.h"
#include "platform/core/layer_table.h"
#include "platform/core/log.h"
#include "platform/core/network_session.h"
#include "platform/core/persistent_store.h"
#include "platform/core/random.h"
#include "platform/core/routine_scheduler.h"
#include "platform/core/scene_manager.h"
#include "platform/core/scene_object.h"
#include "platform/core/template.h"
#include "platform/core/template_registry.h"
#include "platform/core/type_slot.h"

namespace arena {

// One game instance: its objects, scenes, clock and services. Everything the game calls
// "process-wide" lives here, so one process can run several engines side by side.
class Engine {
public:
    static constexpr std::chrono::nanoseconds kFixedStep = std::chrono::milliseconds(20);
    // Fixed steps do not catch up a long stall in full, so one slow frame cannot snowball;
    // the frame's own delta still reports the whole stall.
    static constexpr std::chrono::nanoseconds kMaxFrameDelta = std::chrono::milliseconds(250);

    explicit Engine(EngineConfig config = {});
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // One frame: pending loads, fixed steps from the accumulator, frame hooks, routines,
    // delayed destroys, network flush, then (with presentation) the presentation step: systems'
    // BeforePresentation, components' OnPresent, render, components' OnGuiPass, present.
    void Tick();
    // Asks the frame loop to stop; the first exit code asked for is kept.
    void Quit(int exitCode = 0) {
        if (!m_QuitRequested) m_ExitCode = exitCode;
        m_QuitRequested = true;
    }
    bool QuitRequested() const { return m_QuitRequested; }
    int ExitCode() const { return m_ExitCode; }

    const FrameTime& GetTime() const { return m_Time; }
    // Time from now to the next fixed step: an engine without presentation has nothing to do
    // before it, so its frame loop sleeps that long.
    std::chrono::nanoseconds UntilNextFixedStep() const;
    // The clock's time since the last frame began.
    std::chrono::nanoseconds SinceLastFrame() const;
    // False on an engine nobody watches: no presentation step, no GUI pass.
    bool RunsPresentation() const { return m_Presentation; }
    // Grows with every change of any object's active flag or parent (a destroy counts too):
    // what depends only on those can tell that nothing changed.
    std::uint64_t HierarchyVersion() const { return m_HierarchyVersion; }
    Clock& GetClock() { return *m_Clock; }
    Log& GetLog() { return m_Log; }
    Random& GetRandom() { return m_Random; }
    PersistentStore& GetStore() { return m_Store; }
    DataFolder& GetData() { return m_Data; }
    LayerTable& GetLayers() { return m_Layers; }
    SceneManager& GetScenes() { return m_Scenes; }
    TemplateRegistry& GetTemplates() { return m_Templates; }
    RoutineScheduler& GetRoutines() { return m_Routines; }

    // Objects.
    SceneObject& CreateObject(std::string name, Transform* parent = nullptr);
    SceneObject& CreateInstance(const Template& source, const glm::vec3& position, const glm::quat& rotation,
                                Transform* parent = nullptr);
    SceneObject& CreateInstance(const Template& source);
    // At once (with delaySeconds 0): the object and its children are gone from every lookup
    // and their components' OnDestroyed have run; the memory goes at the end of the frame.
    void Destroy(SceneObject& object, float delaySeconds = 0.0f);
    void MarkPersistent(SceneObject& object);

    SceneObject* FindById(ObjectId id) const;
    // First active object with this name.
    SceneObject* Find(std::string_view name) const;
    std::vector<SceneObject*> FindWithTag(std::string_view tag) const;
    template <class T>
    T* FindFirst() const {
        for (const auto& object : m_Objects) {
            if (object->IsDestroyed() || !object->ActiveInHierarchy()) continue;
            for (const auto& component : object->Components()) {
                auto* match = dynamic_cast<T*>(component.get());
                if (match != nullptr && match->enabled) return match;
            }
        }
        return nullptr;
    }
    // Live objects in creation order.
    std::vector<SceneObject*> Objects() const;

    // A per-engine instance of T, made on first use and kept until the engine goes: the home
    // of what the game calls static.
    template <class T>
    T& PerEngine() {
        const std::size_t index = TypeSlot::Of<T>();
        if (index >= m_PerEngine.size()) m_PerEngine.resize(index + 1);
        auto& slot = m_PerEngine[index];
        if (!slot) slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
        return *static_cast<T*>(slot.get());
    }

    // Subsystems, driven in the order added.
    template <class T>
    T& AddSystem(std::unique_ptr<T> system) {
        T& added = *system;
        m_Systems.push_back(std::move(system));
        m_SystemByType.clear();
        return added;
    }
    // The first system that is a T; the answer is kept until the systems change.
    template <class T>
    T* GetSystem() const {
        const std::size_t index = TypeSlot::Of<T>();
        if (index >= m_SystemByType.size()) m_SystemByType.resize(index + 1);
        CachedSystem& cached = m_SystemByType[index];
        if (!cached.known) {
            cached.known = true;
            cached.system = nullptr;
            for (const auto& system : m_Systems) {
                if (auto* match = dynamic_cast<T*>(system.get())) {
                    cached.system = match;
                    break;
                }
            }
        }
        return static_cast<T*>(cached.system);
    }

    void SetNetworkSession(NetworkSession* session) { m_NetworkSession = session; }
    NetworkSession* GetNetworkSession() const { return m_NetworkSession; }

    // Scene building: objects made while a builder runs belong to that scene, and their
    // components' OnCreate run when the builder has finished, so the builder can fill in
    // their settings first.
    void BeginSceneBuild(SceneHandle scene);
    void EndSceneBuild();
    void DestroySceneObjects(bool keepPersistent);

private:
    friend class SceneObject;
    friend class Transform;
    void Register(std::unique_ptr<SceneObject> object, Transform* parent);
    void OnComponentAttached(Component& component);
    void RunPendingStarts();
    // Puts a component that was just attached on the list of every hook the engine walks.
    void ListForHooks(Component& component);
    void RunFixedStep();
    void RunFrameHooks();
    void RunPresentation();
    template <class Hook>
    void RunStartedHooks(std::uint8_t hookBit, Hook hook);
    void RunDelayedDestroys();
    void ReleaseDestroyed();
    void DestroyNow(SceneObject& object);

    std::unique_ptr<Clock> m_Clock;
    FrameTime m_Time;
    std::chrono::nanoseconds m_LastNow{0};
    std::chrono::nanoseconds m_Accumulator{0};
    unsigned long long m_FixedStepCount = 0;
    bool m_QuitRequested = false;
    int m_ExitCode = 0;
    bool m_Presentation = true;

    Log m_Log;
    Random m_Random;
    DataFolder m_Data;
    PersistentStore m_Store;
    LayerTable m_Layers;
    TemplateRegistry m_Templates;
    RoutineScheduler m_Routines;
    SceneManager m_Scenes{*this};
    NetworkSession* m_NetworkSession = nullptr;

    ObjectId m_LastId = 0;
    std::vector<std::unique_ptr<SceneObject>> m_Objects;
    std::unordered_map<ObjectId, SceneObject*> m_ById;
    std::vector<Component*> m_PendingStart;
    // A pass over the pending starts that starts nothing changes nothing, so the next one is
    // skipped until a component is added, an object may have become active (an active flag set,
    // a parent changed), or one of the pending components that wait only for their enabled flag
    // (which changes unseen) has it.
    std::uint64_t m_PendingAdded = 0;
    std::uint64_t m_PendingSettledAdded = ~std::uint64_t{0};
    std::uint64_t m_PendingSettledVersion = 0;
    std::vector<Component*> m_PendingOnEnabled;
    // Per hook (frame, fixed step, present, GUI pass; the bit order of Component's hooks), the
    // components that may still want it, in the order of their objects' creation and then their
    // place on the object: one whose hook turned out to be the empty default, or whose object is
    // destroyed, drops out for good. Each entry keeps its object beside it, so a walk can fetch
    // both ahead of its visit.
    static constexpr std::size_t kHooks = 4;
    struct HookEntry {
        Component* component;
        SceneObject* object;
    };
    std::array<std::vector<HookEntry>, kHooks> m_HookComponents;
    static void InsertHookEntry(std::vector<HookEntry>& list, HookEntry entry);
    // Components attached while a list is walked, to join it at their place once the walk ends.
    std::vector<HookEntry> m_HookComponentsLater;
    std::size_t m_WalkingHook = kHooks;
    // Per hook, whether an object may have been destroyed since its list was last walked: only
    // then must the list be swept before the destroyed objects' memory goes.
    std::array<bool, kHooks> m_HookMayHoldDestroyed{};
    std::vector<Component*> m_PendingCreate;
    std::vector<std::unique_ptr<SceneObject>> m_Released;
    struct DelayedDestroy {
        Ref<SceneObject> object;
        double due;
    };
    std::vector<DelayedDestroy> m_DelayedDestroys;
    SceneHandle m_BuildingScene = kPersistentScene;
    bool m_InSceneBuild = false;
    int m_NextPlacementIndex = 0;

    std::vector<std::unique_ptr<EngineSystem>> m_Systems;
    struct CachedSystem {
        bool known = false;
        void* system = nullptr;  // the T* GetSystem<T> found
    };
    mutable std::vector<CachedSystem> m_SystemByType;  // by TypeSlot
    std::vector<std::shared_ptr<void>> m_PerEngine;     // by TypeSlot
    bool m_HasDestroyed = false;
    // Counts changes of any object's active flag or parent, so an object can keep its
    // ActiveInHierarchy answer until the next one.
    std::uint64_t m_HierarchyVersion = 1;
    // Counts only the changes that may make an inactive object active; a deactivation or a
    // destroy never lets a pending component start.
    std::uint64_t m_ActivationVersion = 0;
};

}  // namespace arena
