/*
 * Runs a match from building the level to its win or loss, and draws its state on each peer.
 * Actors report through the MatchRules overrides; the server's copy turns the reports into
 * replicated values (level, enemies left, reason, countdown) and client calls (board, game over,
 * win), whose handlers change labels, panels and music. OnCreate registers those calls and
 * installs the rules, and OnNetSpawn subscribes to the values. A change of level goes through
 * SceneTransitionHandler: the number is stored there, the "InGame" scene is switched to, and the
 * next controller reads the number back in OnStart.
 */
#include "match/game_manager.h"

#include <algorithm>

#include "combat/explosive.h"
#include "enemies/server_enemy_spawn_points.h"
#include "match/match_calls.h"
#include "match/score_board.h"
#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"
#include "platform/core/euler.h"
#include "platform/discovery/lan_discovery.h"
#include "platform/net/network_runtime.h"
#include "platform/net/remote_call_table.h"
#include "platform/net/replicated_object.h"
#include "platform/ui/button.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/label.h"
#include "platform/ui/translated_text.h"
#include "player/player_move.h"
#include "rules/game_names.h"
#include "scene_flow/scene_transition_handler.h"

namespace arena {

namespace {
// A missing holder and a holder without the component both come out as null, so callers need a
// single check.
ServerEnemySpawnPoints* EnemySpawner(SceneObject* holder) {
    return holder != nullptr ? holder->GetComponent<ServerEnemySpawnPoints>() : nullptr;
}

void ClearEnemySpawner(SceneObject* holder) {
    if (ServerEnemySpawnPoints* spawner = EnemySpawner(holder)) spawner->Clear();
}

// Looks for a character, not for a connection: a client whose playerObject is still empty does not
// count, and without a runtime nobody is present.
bool AnyCharacterInMatch(const NetworkRuntime* runtime) {
    if (runtime == nullptr) return false;
    const std::vector<NetworkClient>& clients = runtime->ConnectedClientsList();
    return std::any_of(clients.begin(), clients.end(),
                       [](const NetworkClient& client) { return client.playerObject.Get() != nullptr; });
}

// Once per engine: every game scene brings a controller of its own.
void RegisterCalls(Engine& engine) {
    // The table belongs to the engine and outlives a single controller. The calls are registered
    // together, so finding one of them stands for the whole set; a new call has to be added below
    // this check with the others.
    RemoteCallTable& calls = engine.PerEngine<RemoteCallTable>();
    if (calls.Contains(match_calls::kGameOverClientRpc)) return;
    // The argument type given here has to agree with what SendClientRpc passes for the same id: a
    // string for the boards and the message, nothing for the game over.
    calls.RegisterClientRpc<GameManager, std::string>(
        match_calls::kDisplayAllScoreClientRpc,
        [](GameManager& self, const std::string& allScore) { self.DisplayAllScoreClientRpc(allScore); });
    calls.RegisterClientRpc<GameManager>(match_calls::kGameOverClientRpc,
                                         [](GameManager& self) { self.GameOverClientRpc(); });
    calls.RegisterClientRpc<GameManager, std::string>(
        match_calls::kSuccessClientRpc,
        [](GameManager& self, const std::string& allScore) { self.SuccessClientRpc(allScore); });
    calls.RegisterClientRpc<GameManager, std::string>(
        match_calls::kSayClientRpc, [](GameManager& self, const std::string& text) { self.SayClientRpc(text); });
}
// The board text the server sent, ranked, as a column of names and one of scores.
void ShowBoard(const std::string& allScore, Label* names, Label* scores) {
    // Each peer ranks the text for itself. Both columns come from the same ScoreBoard, which keeps
    // a name and its score on the same line.
    const ScoreBoard board(allScore);
    if (names != nullptr) names->text = board.Names();
    if (scores != nullptr) scores->text = board.Scores();
}

}  // namespace

// The cast gives null for a null pointer and also for installed rules of another class, so callers
// have to check the result.
GameManager* GameManager::Singleton(Engine& engine) { return dynamic_cast<GameManager*>(MatchRules::Current(engine)); }

// The level starts at 1, the lowest that GoToLevel accepts. The reason and the step start at None,
// which keeps the banner text and the countdown labels hidden until the server sets them.
GameManager::GameManager()
    : _level(*this, 1),
      _enemyNum(*this, 0),
      m_GameOverReason(*this, static_cast<std::int32_t>(GameOverReason::None)),
      m_GoOnStep(*this, static_cast<std::int32_t>(GoOnStep::None)),
      m_GoOnSeconds(*this, 0) {}

void GameManager::OnCreate() {
    Engine& engine = GetEngine();
    RegisterCalls(engine);
    engine.GetLog().Info("gamemanager awake");
    // The scene's own volume has to be noted before OnFrame starts to fade it, because PlayMusic
    // returns to it for every clip.
    if (SoundSource* audio = gameAudio.Get()) _musicVolume = audio->volume;
    // ConsumeNextSpawnPoint empties m_SpawnPoints as it hands points out; this copy is what it
    // refills the list from.
    m_FullSpawnPoints = m_SpawnPoints;
    Install(engine);
    for (const Ref<SceneObject>& control : {joystick, joyButton, pickButton}) SetShown(control.Get(), true);
}

// The handlers capture this, so their subscriptions are kept in members and OnNetDespawn cancels
// each of them. A value added here needs its Cancel there too.
void GameManager::OnNetSpawn() {
    m_LevelChanged = _level.onValueChanged.Listen(
        [this](const std::int32_t& previous, const std::int32_t& current) { OnLevelChange(previous, current); });
    m_EnemyNumChanged = _enemyNum.onValueChanged.Listen(
        [this](const std::int32_t& previous, const std::int32_t& current) { OnEnemyNumChange(previous, current); });
    m_ReasonChanged = m_GameOverReason.onValueChanged.Listen([this](const std::int32_t&, const std::int32_t&) {
        ShowGameOverReason();
    });
    // Step and seconds are separate values that change one at a time, so a change of either
    // redraws the countdown from both.
    m_GoOnStepChanged = m_GoOnStep.onValueChanged.Listen([this](const std::int32_t&, const std::int32_t&) {
        ShowCountdown();
    });
    m_GoOnSecondsChanged = m_GoOnSeconds.onValueChanged.Listen([this](const std::int32_t&, const std::int32_t&) {
        ShowCountdown();
    });
    // A client's copy arrives with the server's values already in it, which is no change to be
    // told of: without this, a client that joins (or loads the scene after the server's match
    // start) shows the scene's first level all level long.
    if (!IsServer()) {
        // The handlers ignore the previous value, so the current one is passed twice. The
        // game-over reason needs no replay: ShowGameOverReason shows nothing before
        // GameOverClientRpc has set m_GameOver, and that call shows the reason itself.
        OnLevelChange(_level.Value(), _level.Value());
        OnEnemyNumChange(_enemyNum.Value(), _enemyNum.Value());
        ShowCountdown();
    }
}

void GameManager::OnNetDespawn() {
    m_LevelChanged.Cancel();
    m_EnemyNumChanged.Cancel();
    m_ReasonChanged.Cancel();
    m_GoOnStepChanged.Cancel();
    m_GoOnSecondsChanged.Cancel();
}

// Pairs with Install in OnCreate, so that the engine does not keep rules whose controller is gone.
void GameManager::OnDestroyed() { Uninstall(GetEngine()); }

void GameManager::OnStart() {
    Engine& engine = GetEngine();
    SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(engine);
    if (handler != nullptr) handler->SetSceneState(SceneStates::Ingame);
    OnMatchStart(engine).Invoke();
    PlayMusic(_start);
    SceneObject* networkRoot = engine.Find("NetworkManager");
    _enemyNum.SetValue(kKillsPerLevel);
    if (networkRoot == nullptr) {
        engine.GetLog().Info("  network manager not find ");
        return;
    }
    m_Discovery = MakeRef(networkRoot->GetComponent<LanDiscovery>());
    // What follows is the server's work alone: clients receive the level number as a replicated
    // value and do not build the map themselves.
    if (!IsServer()) return;
    if (LanDiscovery* discovery = m_Discovery.Get()) discovery->StartServer();
    // The handler carries the number from one scene to the next: NextLevel, GoToLevel and
    // StartOver store it there before they switch. CreateMap asks the same handler for the map.
    if (handler != nullptr) _level.SetValue(handler->GetLevel());
    CreateMap();
    // A server that is also a client never waits for players, and OnFrame leaves it out of
    // FollowPlayerPresence by the same test.
    if (IsClient()) return;
    m_WaitingForPlayers = !AnyCharacterInMatch(Runtime());
    HoldEnemies(m_WaitingForPlayers);
    if (m_WaitingForPlayers) engine.GetLog().Info("Level " + std::to_string(_level.Value()) + " waits for a player");
}

void GameManager::OnFrame() {
    if (IsServer() && !IsClient()) FollowPlayerPresence();
    // Hides the operator's message once its time is up. The ActiveSelf test keeps an already
    // hidden label from being switched off again on every frame.
    if (Label* said = m_SayText.Get(); said != nullptr && said->Object().ActiveSelf() &&
                                       GetEngine().GetTime().time >= m_SaidUntil) {
        SetShown(&said->Object(), false);
    }
    // Fades the music by kMusicFadePerSecond, scaled by the frame time so the frame rate does not
    // matter: from a volume of 1.0 it takes 20 seconds to reach silence. The clamp stops it at 0,
    // and from then on the early return leaves it there until PlayMusic sets the volume again.
    SoundSource* audio = gameAudio.Get();
    if (audio == nullptr || !audio->IsPlaying() || audio->volume <= 0.0f) return;
    audio->volume = std::max(0.0f, audio->volume - kMusicFadePerSecond * GetEngine().GetTime().deltaTime);
}

void GameManager::EnemyKilled() { AddEnemyDeath(); }

void GameManager::CharacterDown() { SetGameEnd(); }

// Only the side's core crystal (kind 1) loses the match.
void GameManager::CrystalShattered(std::int32_t type) {
    if (type == 1) EndGame(GameOverReason::CrystalShattered);
}

void GameManager::PrizeToDrop(const glm::vec3& position) { AddPrize(position); }

// The shooter may have left by now: then nobody is credited.
void GameManager::CreditScore(std::uint64_t characterNetworkId, std::int32_t points) {
    const NetworkRuntime* runtime = Runtime();
    ReplicatedObject* character = runtime != nullptr ? runtime->FindSpawned(characterNetworkId) : nullptr;
    if (character == nullptr) return;
    if (auto* player = character->Object().GetComponent<PlayerMove>()) player->AddScore(points);
}

void GameManager::OwnScoreChanged(std::int32_t score) { SetScore(score); }

// The volume is restored first because OnFrame may have faded it to 0, and the new clip would then
// play unheard.
void GameManager::PlayMusic(const std::shared_ptr<const SoundClip>& clip) {
    SoundSource* audio = gameAudio.Get();
    if (audio == nullptr) return;
    audio->volume = _musicVolume;
    audio->clip = clip;
    audio->Play();
}

void GameManager::SetShown(SceneObject* object, bool shown) {
    if (object != nullptr) object->SetActive(shown);
}

// Takes points from the back and refills the list when it runs out: a scene with points A, B, C
// gives C, B, A and then C again. The result can be null, when the scene set no points or the ref
// taken is empty, so callers have to check it.
SceneObject* GameManager::ConsumeNextSpawnPoint() {
    if (m_SpawnPoints.empty()) {
        if (m_FullSpawnPoints.empty()) return nullptr;
        // More characters than points: the scene's points are handed out again.
        GetEngine().GetLog().Info("All " + std::to_string(m_FullSpawnPoints.size()) +
                                  " spawn points are taken; handing them out again from the end");
        m_SpawnPoints = m_FullSpawnPoints;
    }
    SceneObject* point = m_SpawnPoints.back().Get();
    m_SpawnPoints.pop_back();
    return point;
}

// There is no default case, so a compiler can warn when a new piece is not listed. Null comes back
// for a piece outside the list and also for a template the scene has not set; CreateMap treats
// both alike.
const Template* GameManager::TemplateFor(MapGrid::Piece piece) const {
    switch (piece) {
        case MapGrid::Piece::Box1:
            return box1Prefab;
        case MapGrid::Piece::Box2:
            return box2Prefab;
        case MapGrid::Piece::Tree2:
            return tree2Prefab;
        case MapGrid::Piece::Barrier:
            return barrierPrefab;
        case MapGrid::Piece::Crystal1:
            return crystal1Prefab;
        case MapGrid::Piece::Crystal2:
            return crystal2Prefab;
    }
    return nullptr;
}

// Builds the level from the handler's current map. A piece without a template is logged and
// skipped, so one missing setting does not cost the rest of the level.
void GameManager::CreateMap() {
    SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(GetEngine());
    if (handler == nullptr) return;
    for (const MapGrid::Placement& placement : MapGrid::Placements(handler->GetMap())) {
        const Template* prefab = TemplateFor(placement.piece);
        if (prefab == nullptr) {
            GetEngine().GetLog().Error("The match controller has no template for a level piece");
            continue;
        }
        CreateObject(*prefab, placement.position, placement.eulerDegrees);
    }
}

// Spawning is what gives the other peers the object, so it comes after the instance stands in its
// place. A template without a ReplicatedObject makes an object that only this peer has.
void GameManager::CreateObject(const Template& prefab, const glm::vec3& position, const glm::vec3& rotation) {
    SceneObject& object = GetEngine().CreateInstance(prefab, position, QuatFromEuler(rotation));
    if (auto* replicated = object.GetComponent<ReplicatedObject>()) replicated->Spawn(true);
}

// Runs on a change of the value and also from OnNetSpawn with the same number twice, so it must
// not rely on the two being different.
void GameManager::OnLevelChange(std::int32_t /*previousValue*/, std::int32_t currentValue) {
    if (Label* label = _levelText.Get()) TranslatedText::Set(*label, "hud.level"_text, {std::to_string(currentValue)});
}

void GameManager::OnEnemyNumChange(std::int32_t /*previousValue*/, std::int32_t currentValue) {
    if (Label* label = _enemyNumText.Get()) TranslatedText::Set(*label, "hud.enemies"_text, {std::to_string(currentValue)});
}

// Updates this peer's score line and, when it is beaten, the stored best. With nothing stored yet
// the best counts as 0: a first score of 10 is stored, a score of 0 is not.
void GameManager::SetScore(std::int32_t score) {
    m_ShownScore = score;
    if (Label* label = _scoreText.Get()) TranslatedText::Set(*label, "hud.score"_text, {std::to_string(score)});
    PersistentStore& store = GetEngine().GetStore();
    // Another game sharing the folder may have stored a higher one since this one read it.
    if (score > store.GetInt(kBestScoreKey, 0)) store.RaiseInt(kBestScoreKey, score);
}

// The number on screen is derived from the kill count: after 12 kills it is 30 - 12 = 18. The 30th
// kill brings up the board but does not change the level; that takes a call to NextLevel.
void GameManager::AddEnemyDeath() {
    _enemyDeathNum += 1;
    GetEngine().GetLog().Info(std::to_string(_enemyDeathNum));
    _enemyNum.SetValue(kKillsPerLevel - _enemyDeathNum);
    if (_enemyDeathNum >= kKillsPerLevel) DisplayAllScore();
}

// Picks one of the scene's prizes at random. The list is checked first because an empty one has no
// valid index, and a null entry drops nothing. The height of the position given is replaced: (3,
// 2, 7) puts the prize at (3, 0.5, 7). The effect is sent only after a prize was really created.
void GameManager::AddPrize(const glm::vec3& pos) {
    if (prizePrefab.empty()) return;
    const int index = GetEngine().GetRandom().Range(0, static_cast<int>(prizePrefab.size()));
    const Template* prefab = prizePrefab[static_cast<std::size_t>(index)];
    if (prefab == nullptr) return;
    const glm::vec3 at(pos.x, 0.5f, pos.z);
    CreateObject(*prefab, at, glm::vec3(0.0f));
    if (Explosive* effects = Explosive::Instance(GetEngine())) effects->SendAddPrizeEffectClientRpc(at);
}

// Clients without a character are left out. An empty string is a valid result, without a runtime
// or without characters, and ScoreBoard reads it as a board with no rows.
std::string GameManager::BuildScoreBoard() const {
    std::string board;
    const NetworkRuntime* runtime = Runtime();
    if (runtime == nullptr) return board;
    for (const NetworkClient& client : runtime->ConnectedClientsList()) {
        const ReplicatedObject* character = client.playerObject.Get();
        const PlayerMove* player = character != nullptr ? character->Object().GetComponent<PlayerMove>() : nullptr;
        if (player == nullptr) continue;
        board += ScoreBoard::Line(player->PlayerName.Value().ToString(), player->Score.Value());
    }
    return board;
}

void GameManager::DisplayAllScore() {
    SendClientRpc(match_calls::kDisplayAllScoreClientRpc, BuildScoreBoard());
    // The button is switched on here and not in the client call, so it appears only on the copy
    // that decided the level was cleared.
    if (Button* button = _nextLevelButton.Get()) SetShown(&button->Object(), true);
}

// The text is kept as it came, unranked, for ShownBoard. The labels are filled before they are
// shown, and the heading takes its number from the replicated level.
void GameManager::DisplayAllScoreClientRpc(const std::string& allScore) {
    PlayMusic(_pass);
    m_ShownBoard = allScore;
    ShowBoard(allScore, _allScoreText.Get(), _allScoreValues.Get());
    if (Label* heading = _allScoreHeading.Get()) heading->text = TextTable::Of(GetEngine()).Format(kLevelClearedText, {std::to_string(_level.Value())});
    if (Label* label = _allScoreText.Get()) SetShown(&label->Object(), true);
    if (ImagePanel* panel = _allScoreBg.Get()) SetShown(&panel->Object(), true);
}

// Runs whenever a character goes down and ends the match only if none is left alive. With three
// characters and two of them dead, the loop meets the living one and returns. A client without a
// character does not count as alive, so it cannot keep a lost match going.
void GameManager::SetGameEnd() {
    Log& log = GetEngine().GetLog();
    log.Info("游戏结束");
    if (const NetworkRuntime* runtime = Runtime()) {
        for (const NetworkClient& client : runtime->ConnectedClientsList()) {
            const ReplicatedObject* character = client.playerObject.Get();
            const PlayerMove* player = character != nullptr ? character->Object().GetComponent<PlayerMove>() : nullptr;
            if (player != nullptr && !player->IsDeath) return;
        }
    }
    log.Info("没有玩家活着，游戏结束");
    EndGame(GameOverReason::NobodyAlive);
}

void GameManager::EndGame(GameOverReason reason) {
    m_GameOverReason.SetValue(static_cast<std::int32_t>(reason));
    GameOver();
}

// Marks the server's own copy at once, without relying on the client call. The restart button is
// shown here only, so GameOverClientRpc does not bring it up on the clients.
void GameManager::GameOver() {
    GetEngine().GetLog().Info("gameover");
    m_GameOver = true;
    SetShown(_restartButton.Get(), true);
    SendClientRpc(match_calls::kGameOverClientRpc);
}

void GameManager::GameOverClientRpc() {
    m_GameOver = true;
    PlayMusic(_end);
    if (ImagePanel* panel = _gameOverBg.Get()) SetShown(&panel->Object(), true);
    ShowGameOverReason();
    // Each peer flags only its own character. A peer with no local client, or whose client has no
    // character, has nothing to flag and stops here.
    const NetworkRuntime* runtime = Runtime();
    const NetworkClient* local = runtime != nullptr ? runtime->LocalClient() : nullptr;
    const ReplicatedObject* character = local != nullptr ? local->playerObject.Get() : nullptr;
    if (character == nullptr) return;
    if (auto* player = character->Object().GetComponent<PlayerMove>()) player->_isGameOver = true;
}

// The reason and the game-over call may arrive in either order; whichever comes last shows it.
void GameManager::ShowGameOverReason() {
    if (!m_GameOver) return;
    switch (static_cast<GameOverReason>(m_GameOverReason.Value())) {
        case GameOverReason::CrystalShattered:
            DisplayGameOverText(TextTable::Of(GetEngine()).Get(kCrystalShatteredText));
            return;
        case GameOverReason::NobodyAlive:
            DisplayGameOverText(TextTable::Of(GetEngine()).Get(kNobodyAliveText));
            return;
        // The call came before the reason. Nothing is shown now; the listener set in OnNetSpawn
        // comes back here when the value arrives.
        case GameOverReason::None:
            return;
    }
}

void GameManager::DisplayGameOverText(const std::string& message) {
    Label* label = _gameOverText.Get();
    if (label == nullptr) return;
    label->text = message;
    SetShown(&label->Object(), true);
    if (ImagePanel* panel = _gameOverBg.Get()) SetShown(&panel->Object(), true);
}

// Loads the same level again: the handler's number is left alone, so the next controller's OnStart
// reads the one already stored. StartOver uses this by storing 1 first.
void GameManager::Restart() {
    Engine& engine = GetEngine();
    engine.GetLog().Info(std::string("restart,is server:") + (IsServer() ? "True" : "False"));
    for (SceneObject* character : engine.FindWithTag(tags::kPlayer)) {
        if (auto* player = character->GetComponent<PlayerMove>()) player->ResetPlayer();
    }
    ClearEnemySpawner(_enemySpawn.Get());
    if (SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(engine)) {
        handler->SwitchScene("InGame");
    }
}

// Level 34 still leads to 35, while 35 is the last and leads to Success. Unlike Restart and
// GoToLevel, this does not call ResetPlayer, so a cleared level does not reset the characters.
void GameManager::NextLevel() {
    if (_level.Value() > kLastLevel - 1) {
        Success();
        return;
    }
    _level.SetValue(_level.Value() + 1);
    ClearEnemySpawner(_enemySpawn.Get());
    SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(GetEngine());
    if (handler == nullptr) return;
    // The number has to be stored before the switch, since the next scene's controller takes its
    // level from the handler and not from this copy's _level.
    handler->SetLevel(_level.Value());
    handler->SwitchScene("InGame");
}

// Stores level 1 already, so whatever loads the scene next begins from the start. _level keeps the
// number of the level just won. The two buttons change places on this copy, as there is no next
// level to offer.
void GameManager::Success() {
    if (SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(GetEngine())) {
        handler->SetLevel(1);
    }
    m_Won = true;
    if (Button* next = _nextLevelButton.Get()) SetShown(&next->Object(), false);
    if (Button* again = _startOverButton.Get()) SetShown(&again->Object(), true);
    if (ImagePanel* image = _successImage.Get()) SetShown(&image->Object(), true);
    SendClientRpc(match_calls::kSuccessClientRpc, BuildScoreBoard());
}

// The win screen carries the final board, so the level's own board gives way to it.
void GameManager::SuccessClientRpc(const std::string& allScore) {
    m_Won = true;
    PlayMusic(_pass);
    ShowBoard(allScore, _successScoreText.Get(), _successScoreValues.Get());
    if (ImagePanel* panel = _allScoreBg.Get()) SetShown(&panel->Object(), false);
    if (Label* label = _allScoreText.Get()) SetShown(&label->Object(), false);
    if (ImagePanel* image = _successImage.Get()) SetShown(&image->Object(), true);
    ShowCountdown();
}

void GameManager::StartOver() {
    if (SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(GetEngine())) {
        handler->SetLevel(1);
    }
    Restart();
}

void GameManager::ReturnToMenu() { GetEngine().Quit(); }

// A number out of range is moved to the nearest level: 0 becomes 1 and 99 becomes 35. Setting
// _level updates the label on the peers, while SetLevel is what the next scene reads, so both need
// the clamped value.
void GameManager::GoToLevel(std::int32_t level) {
    Engine& engine = GetEngine();
    const std::int32_t target = std::clamp(level, 1, kLastLevel);
    engine.GetLog().Info("Going to level " + std::to_string(target));
    for (SceneObject* character : engine.FindWithTag(tags::kPlayer)) {
        if (auto* player = character->GetComponent<PlayerMove>()) player->ResetPlayer();
    }
    _level.SetValue(target);
    ClearEnemySpawner(_enemySpawn.Get());
    SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(engine);
    if (handler == nullptr) return;
    handler->SetLevel(target);
    handler->SwitchScene("InGame");
}

void GameManager::Say(const std::string& text) { SendClientRpc(match_calls::kSayClientRpc, text); }

// A new message replaces the one on screen and starts the time anew: one said at 100 s would go at
// 106 s, but if another follows at 103 s, that one stays until 109 s. OnFrame does the hiding.
void GameManager::SayClientRpc(const std::string& text) {
    GetEngine().GetLog().Info("The server says: " + text);
    Label* label = m_SayText.Get();
    if (label == nullptr) return;
    label->text = TextTable::Of(GetEngine()).Format(kSayText, {text});
    SetShown(&label->Object(), true);
    m_SaidUntil = GetEngine().GetTime().time + kSaySeconds;
}

// The seconds are set before the step, so that when the step brings up a label here, ShowCountdown
// already reads the new number and not what the last countdown left.
void GameManager::AnnounceGoOn(GoOnStep step, std::int32_t seconds) {
    m_GoOnSeconds.SetValue(seconds);
    m_GoOnStep.SetValue(static_cast<std::int32_t>(step));
}

// Goes through all three labels each time, showing the one whose step matches and hiding the
// others. With NextLevel and 5 seconds, only the board's label is shown, with "5". None matches no
// label, so it hides them all. Negative seconds are shown as 0.
void GameManager::ShowCountdown() {
    const auto step = static_cast<GoOnStep>(m_GoOnStep.Value());
    const std::string seconds = std::to_string(std::max(0, m_GoOnSeconds.Value()));
    struct Countdown {
        Label* label;
        GoOnStep step;
        TextId then;
    };
    for (const Countdown& countdown : {Countdown{_nextLevelCountdown.Get(), GoOnStep::NextLevel, "end.next_in"_text},
                                       Countdown{_restartCountdown.Get(), GoOnStep::SameLevel, "end.restart_in"_text},
                                       Countdown{_startOverCountdown.Get(), GoOnStep::FirstLevel, "end.start_over_in"_text}}) {
        if (countdown.label == nullptr) continue;
        const bool shown = countdown.step == step;
        if (shown) TranslatedText::Set(*countdown.label, countdown.then, {seconds});
        SetShown(&countdown.label->Object(), shown);
    }
}

void GameManager::HoldEnemies(bool held) {
    if (ServerEnemySpawnPoints* spawner = EnemySpawner(_enemySpawn.Get())) spawner->m_Held = held;
}

// A dedicated server's level waits while nobody plays it: the first character to come meets
// it afresh, and when the last one leaves the level is built anew to wait for the next, so
// nobody walks into what was left standing.
void GameManager::FollowPlayerPresence() {
    const bool present = AnyCharacterInMatch(Runtime());
    // m_WaitingForPlayers is the opposite of the presence last acted on, so the two being equal
    // means a change. Present while waiting is the first arrival; absent while not waiting is the
    // last departure. The other two cases are nothing new, which keeps the steps below from
    // running on every frame.
    if (present != m_WaitingForPlayers) return;
    Engine& engine = GetEngine();
    const std::string level = std::to_string(_level.Value());
    if (present) {
        m_WaitingForPlayers = false;
        // The count and the replicated number have to be reset together, since AddEnemyDeath
        // derives the second from the first. The spawner is cleared while still held, and only
        // then released.
        _enemyDeathNum = 0;
        _enemyNum.SetValue(kKillsPerLevel);
        ClearEnemySpawner(_enemySpawn.Get());
        HoldEnemies(false);
        engine.GetLog().Info("A player is in the match: level " + level + " starts afresh");
        return;
    }
    // Set before the switch, so that further frames of this scene do not ask for it again. The
    // next scene's controller finds nobody present in its own OnStart and starts out waiting.
    m_WaitingForPlayers = true;
    HoldEnemies(true);
    engine.GetLog().Info("The last player left: level " + level + " is built anew to wait for a player");
    if (SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(engine)) {
        handler->SwitchScene("InGame");
    }
}

}  // namespace arena
