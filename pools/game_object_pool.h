#pragma once

#include <deque>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "pools/pool_config_object.h"

namespace arena {

class Engine;
class SceneObject;
class Template;

// Keeps idle, inactive instances of short-lived effect objects for reuse, filed by instance
// name. The map is shared by every pool of the engine and emptied when a pool goes away.
class GameObjectPool : public Component {
public:
    using Pool = std::map<std::string, std::deque<Ref<SceneObject>>>;

    // The recorded pool, or the first active one found in the loaded scenes.
    static GameObjectPool* Instance(Engine& engine);
    static Pool& pool(Engine& engine);

    std::vector<PoolConfigObject> PooledPrefabsList;

    void OnCreate() override;
    void OnDestroyed() override;

    SceneObject& Get(const Template& prefab, const glm::vec3& position, const glm::quat& rotation);
    void Store(SceneObject& go);
    void CreatePool(const Template& prefab, int num);
    void InitializePool();
    void ClearPool();
};

}  // namespace arena
