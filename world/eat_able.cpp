#include "world/eat_able.h"

#include "platform/core/engine.h"
#include "platform/core/euler.h"

namespace arena {

void EatAble::OnStart() { GetEngine().Destroy(Object(), kLifetimeSeconds); }

// The spin is only shown: nothing touches the prize by its turn.
void EatAble::OnPresent() {
    Transform& transform = GetTransform();
    transform.localRotation = transform.localRotation * QuatFromEuler(glm::vec3(0.0f, _speed, 0.0f));
}

}  // namespace arena
