#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object_id.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "platform/core/type_slot.h"

namespace arena {

class Engine;

using SceneHandle = int;
constexpr SceneHandle kPersistentScene = -1;

// A named thing in a scene: a transform plus components. Created and destroyed only through
// the Engine.
class SceneObject {
public:
    SceneObject(Engine& engine, ObjectId id, std::string objectName, SceneHandle scene);
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    Transform transform{*this};
    // Position in its scene builder's creation order, -1 for objects made at run time; lets
    // every peer name scene-placed objects the same way.
    int placementIndex = -1;

    ObjectId Id() const { return m_Id; }
    Engine& GetEngine() const { return *m_Engine; }
    SceneHandle Scene() const { return m_Scene; }
    bool IsDestroyed() const { return m_Destroyed; }

    bool ActiveSelf() const { return m_ActiveSelf; }
    // Walked again only after some object's active flag or parent has changed.
    bool ActiveInHierarchy() const {
        return m_ActiveInHierarchyVersion == *m_HierarchyVersion ? m_ActiveInHierarchy : WalkActiveInHierarchy();
    }
    void SetActive(bool active);
    bool CompareTag(std::string_view otherTag) const { return tag == otherTag; }

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& added = *component;
        Attach(std::move(component));
        return added;
    }

    // The first component that is a T; the answer is kept until a component is added.
    template <class T>
    T* GetComponent() const {
        const std::size_t slot = TypeSlot::Of<T>();
        for (const FoundComponent& found : m_Found) {
            if (found.slot == slot) return static_cast<T*>(found.component);
        }
        T* match = nullptr;
        for (const auto& component : m_Components) {
            if ((match = dynamic_cast<T*>(component.get())) != nullptr) break;
        }
        m_Found.push_back({slot, match});
        return match;
    }

    template <class T>
    T* GetComponentInChildren() const {
        if (auto* own = GetComponent<T>()) return own;
        for (Transform* child : transform.Children()) {
            if (auto* found = child->Object().GetComponentInChildren<T>()) return found;
        }
        return nullptr;
    }

    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* at = &transform; at != nullptr; at = at->Parent()) {
            if (auto* found = at->Object().GetComponent<T>()) return found;
        }
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& Components() const { return m_Components; }

    template <class T>
    Ref<T> RefTo(T* target) const { return Ref<T>(target, m_Alive); }
    Ref<SceneObject> SelfRef() { return Ref<SceneObject>(this, m_Alive); }

private:
    friend class Engine;
    void Attach(std::unique_ptr<Component> component);
    void CreatePendingComponents();
    void MarkDestroyed();
    bool WalkActiveInHierarchy() const;

    Engine* m_Engine;
    const std::uint64_t* m_HierarchyVersion;  // the engine's count of active flag and parent changes
    ObjectId m_Id;
    SceneHandle m_Scene;
    bool m_ActiveSelf = true;
    mutable bool m_ActiveInHierarchy = true;
    mutable std::uint64_t m_ActiveInHierarchyVersion = 0;  // the engine's hierarchy version it holds for
    bool m_Destroyed = false;
    bool m_Building = false;
    std::shared_ptr<const int> m_Alive = std::make_shared<const int>(0);
    std::vector<std::unique_ptr<Component>> m_Components;
    struct FoundComponent {
        std::size_t slot;  // TypeSlot of the type asked for
        void* component;   // the T* GetComponent<T> found, or null
    };
    mutable std::vector<FoundComponent> m_Found;
};

// A weak reference to a live scene object or component (null stays null).
template <class T>
Ref<T> MakeRef(T* target) {
    if (target == nullptr) return Ref<T>();
    if constexpr (std::is_base_of_v<Component, T>) {
        return target->Object().RefTo(target);
    } else {
        return target->RefTo(target);
    }
}

}  // namespace arena
