#include "world/disapper.h"

#include "platform/core/engine.h"
#include "pools/game_object_pool.h"

namespace arena {

void Disapper::OnStart() { _time1 = _DisapperTime; }

void Disapper::OnFrame() {
    if (!Object().ActiveInHierarchy()) return;
    if (_time1 > 0.0f) {
        _time1 -= GetEngine().GetTime().deltaTime;
        return;
    }
    // Looked up at the moment of return: the pool may have been replaced with its scene.
    if (GameObjectPool* pool = GameObjectPool::Instance(GetEngine())) pool->Store(Object());
    _time1 = _DisapperTime;
}

}  // namespace arena
