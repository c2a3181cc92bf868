/*
 * Keeps the list of scenes and loads them by running their builders. Lookups by name or build
 * index end in Load, which clears the old objects if asked, makes the new scene active, builds it
 * and then announces it. Asynchronous requests wait in a queue and take the same path when
 * CompletePendingLoads runs.
 */
#include "platform/core/scene_manager.h"

#include "platform/core/engine.h"

namespace arena {

void SceneManager::Register(std::string name, int buildIndex, Builder builder) {
    m_Scenes.push_back({std::move(name), buildIndex, std::move(builder)});
}

const SceneManager::Entry* SceneManager::FindEntry(std::string_view name) const {
    for (const Entry& entry : m_Scenes) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

bool SceneManager::HasScene(std::string_view name) const { return FindEntry(name) != nullptr; }

std::string SceneManager::NameOfBuildIndex(int buildIndex) const {
    for (const Entry& entry : m_Scenes) {
        if (entry.buildIndex == buildIndex) return entry.name;
    }
    return {};
}

bool SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    const Entry* entry = FindEntry(name);
    if (entry == nullptr) {
        m_Engine.GetLog().Error("Scene '" + std::string(name) + "' is not in the scene list");
        return false;
    }
    Load(*entry, mode);
    return true;
}

bool SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
    // An empty name stands for an index that is not registered.
    const std::string name = NameOfBuildIndex(buildIndex);
    if (name.empty()) {
        m_Engine.GetLog().Error("No scene at build index " + std::to_string(buildIndex));
        return false;
    }
    return LoadScene(name, mode);
}

std::shared_ptr<AsyncSceneLoad> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    auto load = std::make_shared<AsyncSceneLoad>();
    load->sceneName = std::string(name);
    m_Pending.push_back({std::string(name), mode, load});
    return load;
}

void SceneManager::CompletePendingLoads() {
    // The queue is emptied first, so a load requested by a builder or listener during this loop
    // waits for the next call instead of changing the list being walked.
    auto pending = std::move(m_Pending);
    m_Pending.clear();
    for (Pending& entry : pending) {
        LoadScene(entry.name, entry.mode);
        // Set whether or not the scene was found, so those waiting on an unknown name are released
        // too.
        entry.load->isDone = true;
        entry.load->completed.Invoke();
    }
}

void SceneManager::Load(const Entry& entry, LoadSceneMode mode) {
    // Copy: the builder may register or load scenes itself.
    const Entry scene = entry;
    if (mode == LoadSceneMode::Single) m_Engine.DestroySceneObjects(true);
    const SceneHandle handle = m_NextHandle++;
    // The new scene becomes active before its builder runs, so code called by the builder already
    // sees its handle and name. Additive loads also take over as the active scene.
    m_ActiveHandle = handle;
    m_ActiveName = scene.name;
    m_Engine.BeginSceneBuild(handle);
    scene.builder(m_Engine);
    m_Engine.EndSceneBuild();
    m_Engine.GetLog().Info("Loaded scene " + m_ActiveName);
    sceneLoaded.Invoke(m_ActiveName, mode);
}

}  // namespace arena
