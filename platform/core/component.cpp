/*
 * Passes a component's requests on to the engine it reaches through m_Object, which must therefore
 * be set first.
 */
#include "platform/core/component.h"

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace arena {

Engine& Component::GetEngine() const { return m_Object->GetEngine(); }

bool Component::IsActiveAndEnabled() const {
    return enabled && !m_Object->IsDestroyed() && m_Object->ActiveInHierarchy();
}

void Component::StartRoutine(Routine routine) { GetEngine().GetRoutines().Start(*this, std::move(routine)); }

void Component::StopRoutines() { GetEngine().GetRoutines().StopOwner(*this, false); }

// The scheduler takes an absolute time: at 10 s, a delay of 2.5 makes the action due at 12.5.
void Component::Invoke(float delaySeconds, std::function<void()> action) {
    RoutineScheduler& routines = GetEngine().GetRoutines();
    routines.Invoke(*this, routines.Now() + delaySeconds, std::move(action));
}

}  // namespace arena
