#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace arena {

class Engine;
class SceneObject;
class Transform;
class Collider;
struct Collision;
struct ControllerContact;

// Game logic attached to a scene object. The frame loop calls the hooks; a component never
// outlives its object.
class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    SceneObject& Object() const { return *m_Object; }
    // Kept beside the object, so the many hooks that ask for it each step make no call.
    Transform& GetTransform() const { return *m_Transform; }
    Engine& GetEngine() const;

    bool enabled = true;
    bool IsActiveAndEnabled() const;

    // Once, when the component joins its object (after the whole template was built).
    virtual void OnCreate() {}
    // Once, before the first frame or fixed step in which the component is active.
    virtual void OnStart() {}
    // The empty defaults of the per-frame hooks note that they were reached, so the engine skips
    // them from then on instead of calling an empty function for every component every frame.
    virtual void OnFrame() { m_EmptyHooks |= kFrameHook; }
    virtual void OnFixedStep() { m_EmptyHooks |= kFixedStepHook; }
    // The presentation step, after the frame's fixed steps and frame hooks: camera, overhead
    // displays and whatever only shows the state. Never runs on an engine without presentation.
    virtual void OnPresent() { m_EmptyHooks |= kPresentHook; }
    // Inside the GUI frame of the presentation step.
    virtual void OnGuiPass() { m_EmptyHooks |= kGuiPassHook; }
    virtual void OnTriggerContact(Collider& /*other*/) {}
    virtual void OnCollisionContact(const Collision& /*collision*/) {}
    virtual void OnControllerContact(const ControllerContact& /*contact*/) {}
    virtual void OnDestroyed() {}

    // Runs the routine until its first wait; the frame loop resumes it. It ends with this
    // component, or when the object is deactivated.
    void StartRoutine(Routine routine);
    void StopRoutines();
    // Calls action after delaySeconds of game time, unless this component is gone by then.
    void Invoke(float delaySeconds, std::function<void()> action);

    bool HasStarted() const { return m_Started; }

private:
    friend class SceneObject;
    friend class Engine;
    enum Hook : std::uint8_t { kFrameHook = 1, kFixedStepHook = 2, kPresentHook = 4, kGuiPassHook = 8 };
    SceneObject* m_Object = nullptr;
    Transform* m_Transform = nullptr;  // its object's
    std::uint32_t m_Index = 0;      // its place among its object's components
    std::uint8_t m_EmptyHooks = 0;  // the Hook bits whose default ran
    bool m_Created = false;
    bool m_Started = false;
};

}  // namespace arena
