#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/scene_object.h"

namespace arena {

class Engine;

enum class LoadSceneMode { Single = 0, Additive = 1 };

// A load that finishes on a later frame.
struct AsyncSceneLoad {
    std::string sceneName;
    bool isDone = false;
    Event<> completed;
};

// Scenes are builder functions registered by name and build index. A single-mode load
// destroys every object of the loaded scenes, persistent ones excepted, then builds the scene.
class SceneManager {
public:
    using Builder = std::function<void(Engine&)>;

    explicit SceneManager(Engine& engine) : m_Engine(engine) {}

    void Register(std::string name, int buildIndex, Builder builder);
    bool HasScene(std::string_view name) const;
    std::string NameOfBuildIndex(int buildIndex) const;

    // At once; returns false (and logs) for an unknown scene.
    bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    bool LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    // Completes at the start of the next frame.
    std::shared_ptr<AsyncSceneLoad> LoadSceneAsync(std::string_view name,
                                                   LoadSceneMode mode = LoadSceneMode::Single);

    const std::string& ActiveSceneName() const { return m_ActiveName; }
    SceneHandle ActiveScene() const { return m_ActiveHandle; }

    // (scene name, mode), after the scene's builder has run.
    Event<const std::string&, LoadSceneMode> sceneLoaded;

    void CompletePendingLoads();

private:
    struct Entry {
        std::string name;
        int buildIndex;
        Builder builder;
    };
    struct Pending {
        std::string name;
        LoadSceneMode mode;
        std::shared_ptr<AsyncSceneLoad> load;
    };
    const Entry* FindEntry(std::string_view name) const;
    void Load(const Entry& entry, LoadSceneMode mode);

    Engine& m_Engine;
    std::vector<Entry> m_Scenes;
    std::vector<Pending> m_Pending;
    std::string m_ActiveName;
    SceneHandle m_ActiveHandle = 0;
    SceneHandle m_NextHandle = 1;
};

}  // namespace arena
