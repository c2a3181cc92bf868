#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/core/scene_manager.h"
#include "scene_flow/map_info.h"
#include "scene_flow/map_list.h"
#include "scene_flow/scene_states.h"

namespace arena {

using ClientLoadedSceneDelegateHandler = Event<std::uint64_t>;
using SceneStateChangedDelegateHandler = Event<SceneStates>;

// Lives for the whole run: carries the scene state, the level number and the level catalogue
// across scene loads, and switches scenes locally or for every connected peer.
class SceneTransitionHandler : public Component {
public:
    static constexpr const char* kCatalogueFile = "/TextData/Map.txt";
    static constexpr int kExpectedLevels = 35;
    // Exit code of a launch that cannot read its level catalogue.
    static constexpr int kBadCatalogueExitCode = 2;

    // The engine's one recorded handler; null once its object is destroyed.
    static SceneTransitionHandler* sceneTransitionHandler(Engine& engine);

    std::string DefaultMainMenu = "StartMenu";
    ClientLoadedSceneDelegateHandler OnClientLoadedScene;
    SceneStateChangedDelegateHandler OnSceneStateChanged;

    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

    void SetSceneState(SceneStates sceneState);
    SceneStates GetCurrentSceneState() const { return m_SceneState; }
    void RegisterCallbacks();
    void SetLevel(std::int32_t level) { _level = level; }
    std::int32_t GetLevel() const { return _level; }
    // The current level's record; an empty record (and an error line) when the level number
    // lies outside the catalogue, so the level builder builds an empty arena.
    const MapInfo& GetMap();
    // The whole file below the data folder, or nothing (with an error line) when it cannot be read.
    std::optional<std::string> RequestJsonString(const std::string& fileName);
    void SwitchScene(const std::string& scenename);
    void OnLoadComplete(std::uint64_t clientId, const std::string& sceneName, LoadSceneMode loadMode);
    bool AllClientsAreLoaded() const;
    void ExitAndLoadStartMenu();

    std::int32_t NumberOfClientLoaded() const { return m_numberOfClientLoaded; }
    const MapList& GetMapList() const { return _mapList; }
    // Reads and parses the catalogue; false (with one error line) when it is missing or invalid.
    bool LoadCatalogue();

private:
    std::int32_t m_numberOfClientLoaded = 0;
    std::int32_t _level = 0;
    std::string _data;
    MapList _mapList;
    MapInfo _currentMap;
    SceneStates m_SceneState = SceneStates::Init;
    Subscription m_LoadComplete;
};

}  // namespace arena
