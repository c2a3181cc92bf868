/*
 * Reuses scene objects by keeping them inactive in queues filed by name. Creation prewarms the
 * queues from the configured list; after that Get takes from the front and Store appends at the
 * back, so the longest idle instance goes out first.
 */
#include "pools/game_object_pool.h"

#include "platform/core/engine.h"

namespace arena {

namespace {
struct SharedPool {
    Ref<GameObjectPool> _instance;
    GameObjectPool::Pool pool;
};

// Must match the name an instance bears when stored: template "Spark" is looked up as
// "Spark(Clone)", so a renamed instance is not found again.
std::string KeyOf(const Template& prefab) { return prefab.Name() + "(Clone)"; }
}  // namespace

GameObjectPool* GameObjectPool::Instance(Engine& engine) {
    Ref<GameObjectPool>& recorded = engine.PerEngine<SharedPool>()._instance;
    if (!recorded) recorded = MakeRef(engine.FindFirst<GameObjectPool>());
    return recorded.Get();
}

GameObjectPool::Pool& GameObjectPool::pool(Engine& engine) { return engine.PerEngine<SharedPool>().pool; }

void GameObjectPool::OnCreate() {
    GetEngine().GetLog().Info("game object pool awake");
    InitializePool();
}

void GameObjectPool::OnDestroyed() {
    GetEngine().GetLog().Info("game object pool OnDestroy");
    ClearPool();
}

SceneObject& GameObjectPool::Get(const Template& prefab, const glm::vec3& position, const glm::quat& rotation) {
    Pool& shared = pool(GetEngine());
    const auto queue = shared.find(KeyOf(prefab));
    if (queue != shared.end()) {
        // An idle instance can have gone with its scene; it is skipped, never handed out.
        while (!queue->second.empty()) {
            SceneObject* idle = queue->second.front().Get();
            queue->second.pop_front();
            if (idle == nullptr) continue;
            idle->SetActive(true);
            idle->transform.SetPosition(position);
            idle->transform.SetRotation(rotation);
            return *idle;
        }
    }
    // With nothing idle the pool grows on demand; the prewarm count is no limit.
    return GetEngine().CreateInstance(prefab, position, rotation);
}

// Store an object once per use: a second call would queue it twice, and Get could hand it to two
// users.
void GameObjectPool::Store(SceneObject& go) {
    go.SetActive(false);
    pool(GetEngine())[go.name].push_back(MakeRef(&go));
}

void GameObjectPool::CreatePool(const Template& prefab, int num) {
    pool(GetEngine())[KeyOf(prefab)];
    for (int i = 0; i < num; ++i) Store(GetEngine().CreateInstance(prefab));
}

void GameObjectPool::InitializePool() {
    for (const PoolConfigObject& entry : PooledPrefabsList) {
        if (entry.Prefab != nullptr) CreatePool(*entry.Prefab, entry.PrewarmCount);
    }
}

// Drops the references only; no Destroy is called here.
void GameObjectPool::ClearPool() { pool(GetEngine()).clear(); }

}  // namespace arena
