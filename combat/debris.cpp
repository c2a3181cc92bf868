/*
 * Destroys the object it sits on, lifetime seconds after start.
 */
#include "combat/debris.h"

#include "platform/core/engine.h"

namespace arena {

void Debris::OnStart() {
    Invoke(lifetime, [this] { GetEngine().Destroy(Object()); });
}

}  // namespace arena
