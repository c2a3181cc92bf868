#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/core/text_table.h"
#include "platform/net/net_component.h"
#include "platform/net/replicated_value.h"
#include "match/game_over_reason.h"
#include "match/go_on_step.h"
#include "rules/match_rules.h"
#include "scene_flow/map_grid.h"

namespace arena {

class Button;
class ImagePanel;
class Label;
class LanDiscovery;
class SceneObject;
class SoundClip;
class SoundSource;
class Template;

// The match controller of the game scene, one copy per peer. The server's copy builds the
// level, counts kills, decides a cleared level and a game over, and restarts or advances;
// the clients' copies show what it replicates. It is the match rules of its engine from its
// creation until it goes, so the actors of the match report to it without knowing it.
class GameManager : public NetComponent, public MatchRules {
public:
    static constexpr std::int32_t kKillsPerLevel = 30;
    static constexpr std::int32_t kLastLevel = 35;
    static constexpr float kMusicFadePerSecond = 0.05f;
    static constexpr const char* kBestScoreKey = "Score";
    static constexpr TextId kCrystalShatteredText = "end.crystal_shattered"_text;
    static constexpr TextId kNobodyAliveText = "end.nobody_alive"_text;
    // How long a message from the server's operator stays on every player's screen.
    static constexpr double kSaySeconds = 6.0;
    static constexpr TextId kSayText = "say.message"_text;
    // The board's heading, with the level's number.
    static constexpr TextId kLevelClearedText = "end.level_cleared"_text;

    // The controller whose rules this engine has installed, or null.
    static GameManager* Singleton(Engine& engine);

    GameManager();

    // Scene settings.
    const Template* box1Prefab = nullptr;
    const Template* box2Prefab = nullptr;
    const Template* barrierPrefab = nullptr;
    const Template* tree2Prefab = nullptr;
    const Template* crystal1Prefab = nullptr;
    const Template* crystal2Prefab = nullptr;
    std::vector<const Template*> prizePrefab;
    std::vector<Ref<SceneObject>> m_SpawnPoints;
    Ref<SoundSource> gameAudio;
    std::shared_ptr<const SoundClip> _start;
    std::shared_ptr<const SoundClip> _end;
    std::shared_ptr<const SoundClip> _pass;
    Ref<ImagePanel> _successImage;
    Ref<Label> _gameOverText;
    Ref<ImagePanel> _gameOverBg;
    Ref<Label> _scoreText;
    Ref<ImagePanel> _allScoreBg;
    Ref<Label> _allScoreText;
    // The board's heading and, beside the ranked names of _allScoreText, their scores; the
    // win screen's scores beside _successScoreText's names.
    Ref<Label> _allScoreHeading;
    Ref<Label> _allScoreValues;
    Ref<Label> _successScoreValues;
    Ref<Button> _nextLevelButton;
    Ref<SceneObject> _enemySpawn;
    Ref<Label> _levelText;
    Ref<Label> _enemyNumText;
    Ref<SceneObject> joystick;
    Ref<SceneObject> joyButton;
    Ref<SceneObject> pickButton;
    Ref<SceneObject> _restartButton;
    // The win screen's final board and its start-over button (the server's screen only).
    Ref<Label> _successScoreText;
    Ref<Button> _startOverButton;
    // The seconds left before a server that goes on by itself does so, one label on each of
    // the board, the game-over banner and the win screen.
    Ref<Label> _nextLevelCountdown;
    Ref<Label> _restartCountdown;
    Ref<Label> _startOverCountdown;
    // A message from the server's operator, shown for kSaySeconds.
    Ref<Label> m_SayText;

    Ref<LanDiscovery> m_Discovery;
    ReplicatedValue<std::int32_t> _level;
    ReplicatedValue<std::int32_t> _enemyNum;
    // Set by the server before its game-over call, so every banner says why.
    ReplicatedValue<std::int32_t> m_GameOverReason;
    // The server's countdown before it goes on by itself: what it will do, and the whole
    // seconds left (shown while the step is not None).
    ReplicatedValue<std::int32_t> m_GoOnStep;
    ReplicatedValue<std::int32_t> m_GoOnSeconds;
    std::int32_t _enemyDeathNum = 0;
    float _musicVolume = 0.0f;

    void OnCreate() override;
    void OnNetSpawn() override;
    void OnNetDespawn() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;

    // The match rules, as the actors report to them.
    void EnemyKilled() override;
    void CharacterDown() override;
    void CrystalShattered(std::int32_t type) override;
    void PrizeToDrop(const glm::vec3& position) override;
    void CreditScore(std::uint64_t characterNetworkId, std::int32_t points) override;
    void OwnScoreChanged(std::int32_t score) override;
    // Server: hands out spawn points from the end of the list.
    SceneObject* ConsumeNextSpawnPoint() override;
    std::int32_t EnemiesKilled() const override { return _enemyDeathNum; }
    SceneObject* JoystickControl() const override { return joystick.Get(); }
    SceneObject* FireControl() const override { return joyButton.Get(); }
    SceneObject* PickControl() const override { return pickButton.Get(); }

    void CreateMap();
    void CreateObject(const Template& prefab, const glm::vec3& position, const glm::vec3& rotation);
    void OnLevelChange(std::int32_t previousValue, std::int32_t currentValue);
    void OnEnemyNumChange(std::int32_t previousValue, std::int32_t currentValue);

    void SetScore(std::int32_t score);
    void AddEnemyDeath();
    void AddPrize(const glm::vec3& pos);
    void DisplayAllScore();
    void SetGameEnd();
    void GameOver();
    void DisplayGameOverText(const std::string& message);
    std::int32_t GetEnemyDeathNum() const { return _enemyDeathNum; }
    // The server's copy: GameOver has run; a client's: its game-over call has come.
    bool IsGameOver() const { return m_GameOver; }
    // The server's copy: the game has been won; a client's: its win call has come.
    bool IsWon() const { return m_Won; }
    // The score this peer's score line shows: its own character's.
    std::int32_t ShownScore() const { return m_ShownScore; }
    // A dedicated server's copy while no player's character is in the match: it sends no
    // enemies, and the level starts afresh for the first player who comes.
    bool IsWaitingForPlayers() const { return m_WaitingForPlayers; }
    void DisplayAllScoreClientRpc(const std::string& allScore);
    void GameOverClientRpc();
    void SuccessClientRpc(const std::string& allScore);
    // The board as DisplayAllScore sends it: one line per connected client with a character,
    // in client order; each peer shows it ranked by score.
    std::string BuildScoreBoard() const;
    // The board text this peer's level board last showed, as the server sent it.
    const std::string& ShownBoard() const { return m_ShownBoard; }

    void Restart();
    void NextLevel();
    void Success();
    // Server: after a won game, the first level again with every character reset.
    void StartOver();
    void ReturnToMenu();
    // Server, for its operator: the level given (1 to kLastLevel) from its start, every
    // character reset, on every peer.
    void GoToLevel(std::int32_t level);
    // Server: every player sees the operator's message for a few seconds.
    void Say(const std::string& text);
    void SayClientRpc(const std::string& text);
    // Server: shows every peer the countdown before the step; None hides it.
    void AnnounceGoOn(GoOnStep step, std::int32_t seconds);

private:
    const Template* TemplateFor(MapGrid::Piece piece) const;
    void PlayMusic(const std::shared_ptr<const SoundClip>& clip);
    void SetShown(SceneObject* object, bool shown);
    void EndGame(GameOverReason reason);
    void ShowGameOverReason();
    void ShowCountdown();
    void FollowPlayerPresence();
    void HoldEnemies(bool held);

    std::vector<Ref<SceneObject>> m_FullSpawnPoints;
    bool m_GameOver = false;
    bool m_Won = false;
    bool m_WaitingForPlayers = false;
    std::int32_t m_ShownScore = 0;
    std::string m_ShownBoard;
    double m_SaidUntil = 0.0;
    Subscription m_LevelChanged;
    Subscription m_EnemyNumChanged;
    Subscription m_ReasonChanged;
    Subscription m_GoOnStepChanged;
    Subscription m_GoOnSecondsChanged;
};

}  // namespace arena
