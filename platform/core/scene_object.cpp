/*
 * Handles a scene object's components, active state and end of life. Active state is cached per
 * object against a version number shared through the engine, so one change makes every cached
 * answer stale. Components attached while the object is being built get their creation call later,
 * from CreatePendingComponents.
 */
#include "platform/core/scene_object.h"

#include "platform/core/engine.h"

namespace arena {

SceneObject::SceneObject(Engine& engine, ObjectId id, std::string objectName, SceneHandle scene)
    : name(std::move(objectName)), m_Engine(&engine), m_HierarchyVersion(&engine.m_HierarchyVersion), m_Id(id),
      m_Scene(scene) {}

SceneObject::~SceneObject() {
    // Components go first, while the transform they may read still exists.
    m_Components.clear();
}

bool SceneObject::WalkActiveInHierarchy() const {
    bool active = true;
    // The walk ends at the first inactive ancestor: an active child of an inactive parent counts
    // as inactive.
    for (const Transform* at = &transform; at != nullptr && active; at = at->Parent()) {
        active = at->Object().m_ActiveSelf;
    }
    m_ActiveInHierarchy = active;
    m_ActiveInHierarchyVersion = *m_HierarchyVersion;
    return active;
}

namespace {
void StopRoutinesBelow(SceneObject& object) {
    for (const auto& component : object.Components()) component->StopRoutines();
    for (Transform* child : object.transform.Children()) StopRoutinesBelow(child->Object());
}
}  // namespace

void SceneObject::SetActive(bool active) {
    if (m_ActiveSelf == active) return;
    m_ActiveSelf = active;
    ++m_Engine->m_HierarchyVersion;
    if (active) ++m_Engine->m_ActivationVersion;
    // Routines stop in the whole subtree, and activating the object again does not restart them.
    if (!active && !m_Destroyed) StopRoutinesBelow(*this);
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
    component->m_Object = this;
    component->m_Transform = &transform;
    component->m_Index = static_cast<std::uint32_t>(m_Components.size());
    m_Components.push_back(std::move(component));
    // A remembered "none found" may be wrong now that there is another component.
    m_Found.clear();
    m_Engine->ListForHooks(*m_Components.back());
    if (!m_Building) m_Engine->OnComponentAttached(*m_Components.back());
}

void SceneObject::CreatePendingComponents() {
    m_Building = false;
    // Index loop: OnCreate may add further components.
    for (std::size_t i = 0; i < m_Components.size(); ++i) {
        // The check skips components that OnCreate added during this loop, which Attach has
        // already passed on because building is over.
        if (!m_Components[i]->m_Created) m_Engine->OnComponentAttached(*m_Components[i]);
    }
}

void SceneObject::MarkDestroyed() {
    m_Destroyed = true;
    // Dropping the only owning pointer makes every Ref to this object or its components read null,
    // even while their memory still exists.
    m_Alive.reset();
}

}  // namespace arena
