/*
 * Holds what must outlast a single scene and moves the game between scenes. Creation records the
 * handler for its engine and sets the initial state; start then loads the menu and reads the level
 * catalogue, quitting if that fails. Afterwards the level number selects the record GetMap
 * returns. For networked switches, RegisterCallbacks must have subscribed to the session, so that
 * completed loads are counted and can be compared with the number of connected clients.
 */
#include "scene_flow/scene_transition_handler.h"

#include "platform/core/engine.h"
#include "scene_flow/map_list_reader.h"

namespace arena {

namespace {
struct RecordedHandler {
    Ref<SceneTransitionHandler> handler;
};
}  // namespace

SceneTransitionHandler* SceneTransitionHandler::sceneTransitionHandler(Engine& engine) {
    return engine.PerEngine<RecordedHandler>().handler.Get();
}

void SceneTransitionHandler::OnCreate() {
    Engine& engine = GetEngine();
    SceneTransitionHandler* older = sceneTransitionHandler(engine);
    // The newest handler wins here, unlike the network object pool, where the first live one
    // stays.
    if (older != nullptr && older != this) engine.Destroy(older->Object());
    engine.PerEngine<RecordedHandler>().handler = MakeRef(this);
    SetSceneState(SceneStates::Init);
    engine.MarkPersistent(Object());
}

void SceneTransitionHandler::OnStart() {
    // Another state set between creation and start skips the menu load.
    if (m_SceneState == SceneStates::Init) GetEngine().GetScenes().LoadScene(DefaultMainMenu, LoadSceneMode::Single);
    _level = 1;
    if (!LoadCatalogue()) GetEngine().Quit(kBadCatalogueExitCode);
}

// The load listener captures a bare pointer to this handler, so the subscription must not outlive
// it.
void SceneTransitionHandler::OnDestroyed() { m_LoadComplete.Cancel(); }

bool SceneTransitionHandler::LoadCatalogue() {
    Log& log = GetEngine().GetLog();
    const std::optional<std::string> text = RequestJsonString(kCatalogueFile);
    if (!text) return false;
    MapListReader::Result parsed = MapListReader::Parse(*text);
    _data = std::move(parsed.text);
    const std::string file = GetEngine().GetData().FullPath(kCatalogueFile).string();
    if (!parsed.mapList) {
        log.Error("Level catalogue " + file + " " + parsed.error);
        return false;
    }
    _mapList = std::move(*parsed.mapList);
    log.Info("Loaded level catalogue " + file + ": " + std::to_string(_mapList.mapInfo.size()) + " levels");
    // A short catalogue is only worth a warning: loading still succeeds, and GetMap deals with
    // level numbers beyond its end.
    if (_mapList.mapInfo.size() < static_cast<std::size_t>(kExpectedLevels)) {
        log.Warning("Level catalogue " + file + " holds " + std::to_string(_mapList.mapInfo.size()) +
                    " levels; a full game needs " + std::to_string(kExpectedLevels));
    }
    return true;
}

std::optional<std::string> SceneTransitionHandler::RequestJsonString(const std::string& fileName) {
    DataFolder::ReadResult result = GetEngine().GetData().ReadWholeFile(fileName);
    if (!result.text) GetEngine().GetLog().Error("Cannot read " + result.error);
    return std::move(result.text);
}

const MapInfo& SceneTransitionHandler::GetMap() {
    const std::size_t count = _mapList.mapInfo.size();
    // Levels count from 1 and the list from 0, so with 35 levels, level 1 reads element 0 and
    // level 35 element 34, while 0 and 36 are refused. The returned reference is to a member that
    // the next call overwrites.
    if (_level < 1 || static_cast<std::size_t>(_level) > count) {
        GetEngine().GetLog().Error("Level " + std::to_string(_level) + " is not in the level catalogue (" +
                                   std::to_string(count) + " levels); the arena stays empty");
        _currentMap = MapInfo{};
    } else {
        _currentMap = _mapList.mapInfo[static_cast<std::size_t>(_level - 1)];
    }
    return _currentMap;
}

void SceneTransitionHandler::SetSceneState(SceneStates sceneState) {
    // Stored before the event is raised, so listeners that ask for the current state get the new
    // one.
    m_SceneState = sceneState;
    OnSceneStateChanged.Invoke(sceneState);
}

void SceneTransitionHandler::RegisterCallbacks() {
    NetworkSession* session = GetEngine().GetNetworkSession();
    // Needs an existing session, so a call made too early has no effect and must be repeated; a
    // call while already subscribed keeps the present subscription.
    if (session == nullptr || m_LoadComplete.Active()) return;
    m_LoadComplete = session->LoadComplete().Listen(
        [this](std::uint64_t clientId, const std::string& sceneName, LoadSceneMode mode) {
            OnLoadComplete(clientId, sceneName, mode);
        });
}

void SceneTransitionHandler::SwitchScene(const std::string& scenename) {
    NetworkSession* session = GetEngine().GetNetworkSession();
    if (session == nullptr || !session->IsListening()) {
        GetEngine().GetScenes().LoadSceneAsync(scenename, LoadSceneMode::Single);
        return;
    }
    // Reset before the load is requested, so completions of the new scene count from zero.
    m_numberOfClientLoaded = 0;
    session->LoadSceneForAll(scenename);
}

void SceneTransitionHandler::OnLoadComplete(std::uint64_t clientId, const std::string& /*sceneName*/,
                                            LoadSceneMode /*loadMode*/) {
    // Counted before listeners are told, so one that calls AllClientsAreLoaded has this client
    // included. With three clients connected, it first holds on the third completion.
    m_numberOfClientLoaded += 1;
    OnClientLoadedScene.Invoke(clientId);
}

bool SceneTransitionHandler::AllClientsAreLoaded() const {
    const NetworkSession* session = GetEngine().GetNetworkSession();
    // No session counts as zero clients, so the answer is then true only while no load has been
    // counted.
    const std::size_t connected = session == nullptr ? 0 : session->ConnectedClientCount();
    return static_cast<std::size_t>(m_numberOfClientLoaded) == connected;
}

void SceneTransitionHandler::ExitAndLoadStartMenu() {
    // From here on, completed loads neither change the count nor reach listeners. State listeners
    // are not cleared, so they still hear of the change to Start.
    m_LoadComplete.Cancel();
    OnClientLoadedScene.Clear();
    SetSceneState(SceneStates::Start);
    // This device leaves for its menu; a listening server's clients stay where they are.
    NetworkSession* session = GetEngine().GetNetworkSession();
    if (session != nullptr) {
        session->LoadSceneHere(1);
    } else {
        GetEngine().GetScenes().LoadScene(1, LoadSceneMode::Single);
    }
}

}  // namespace arena
