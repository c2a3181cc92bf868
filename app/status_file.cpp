#include "app/status_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/start_menu_scene.h"
#include "match/game_manager.h"
#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"
#include "platform/ui/label.h"
#include "player/player_move.h"

namespace arena {

namespace {
// Frame times in milliseconds: count, mean, median, 95th and 99th percentiles (nearest rank) and maximum.
nlohmann::json FrameStatistics(const std::deque<float>& seconds) {
    if (seconds.empty()) return nullptr;
    std::vector<double> ms;
    ms.reserve(seconds.size());
    for (const float value : seconds) ms.push_back(value * 1000.0);
    std::sort(ms.begin(), ms.end());
    const auto rank = [&](double fraction) {
        const auto index = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(ms.size())));
        return ms[std::clamp<std::size_t>(index, 1, ms.size()) - 1];
    };
    const auto round = [](double value) { return std::round(value * 100.0) / 100.0; };
    return {{"frames", ms.size()},
            {"mean", round(std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size()))},
            {"p50", round(rank(0.5))},
            {"p95", round(rank(0.95))},
            {"p99", round(rank(0.99))},
            {"max", round(ms.back())}};
}
}  // namespace

void StatusFile::AfterFrame() {
    // The first frame's time is the start-up before it, not a frame.
    if (m_Engine.GetTime().frameCount > 1) {
        const float frame = m_Engine.GetTime().deltaTime;
        m_FrameSeconds.push_back(frame);
        m_FrameWindow += frame;
        while (m_FrameWindow > kFrameWindowSeconds && m_FrameSeconds.size() > 1) {
            m_FrameWindow -= m_FrameSeconds.front();
            m_FrameSeconds.pop_front();
        }
    }
    const double now = m_Engine.GetTime().time;
    if (m_LastWrite >= 0.0 && now - m_LastWrite < 1.0) return;
    m_LastWrite = now;
    Report(m_Writer.TakeError());
    m_Writer.Write(Text());
}

bool StatusFile::Write() {
    m_Writer.Write(Text());
    const std::error_code error = m_Writer.Flush();
    Report(m_Writer.TakeError());
    return !error;
}

void StatusFile::Report(std::error_code error) {
    if (!error || m_Reported) return;
    m_Reported = true;
    m_Engine.GetLog().Error("Cannot write the status file " + m_Path.string() + ": " + error.message());
}

std::string StatusFile::Text() const {
    nlohmann::json status;
    status["scene"] = m_Engine.GetScenes().ActiveSceneName();
    nlohmann::json clients = nlohmann::json::array();
    nlohmann::json players = nlohmann::json::array();
    std::size_t spawned = 0;
    if (const NetworkRuntime* runtime = NetworkRuntime::Current(m_Engine)) {
        if (runtime->IsServer()) {
            // By id: clients are approved in the order their requests arrive, not their ids'.
            std::vector<ClientId> ids = runtime->ConnectedClientIds();
            std::sort(ids.begin(), ids.end());
            for (const ClientId client : ids) clients.push_back(client);
        } else if (runtime->IsConnectedClient()) {
            clients.push_back(runtime->LocalClientId());
        }
        spawned = runtime->SpawnedObjects().size();
        // Every peer holds a copy of every character, so each lists them all and marks its own
        // player's; a client knows only its own round trip.
        for (const auto& [id, object] : runtime->SpawnedObjects()) {
            const PlayerMove* player = object->Object().GetComponent<PlayerMove>();
            if (player == nullptr) continue;
            const std::optional<std::uint32_t> ping = runtime->RoundTripMs(object->OwnerClientId());
            const bool own = runtime->IsClient() && object->OwnerClientId() == runtime->LocalClientId();
            players.push_back({{"name", player->PlayerName.Value().ToString()},
                               {"own", own},
                               {"health", player->Health.Value()},
                               {"score", player->Score.Value()},
                               {"alive", !player->IsDeath},
                               {"ping_ms", ping ? nlohmann::json(*ping) : nlohmann::json()}});
        }
    }
    status["clients"] = clients;
    status["spawned_objects"] = spawned;
    // Null outside a match. Kills are counted by the server alone; a client knows them from the
    // enemy counter the server replicates, which is the level's 30 less the kills.
    const GameManager* match = GameManager::Singleton(m_Engine);
    status["level"] = match != nullptr ? nlohmann::json(match->_level.Value()) : nlohmann::json();
    status["enemies_left"] = match != nullptr ? nlohmann::json(match->_enemyNum.Value()) : nlohmann::json();
    if (match == nullptr) {
        status["kills"] = nullptr;
    } else {
        status["kills"] = match->IsServer() ? match->GetEnemyDeathNum() : GameManager::kKillsPerLevel - match->_enemyNum.Value();
    }
    status["game_over"] = match != nullptr ? nlohmann::json(match->IsGameOver()) : nlohmann::json();
    status["won"] = match != nullptr ? nlohmann::json(match->IsWon()) : nlohmann::json();
    // The seconds before a server that goes on by itself does so; null while none are counted.
    const bool counting = match != nullptr && match->m_GoOnStep.Value() != static_cast<std::int32_t>(GoOnStep::None);
    status["countdown"] = counting ? nlohmann::json(match->m_GoOnSeconds.Value()) : nlohmann::json();
    status["hud_score"] = match != nullptr ? nlohmann::json(match->ShownScore()) : nlohmann::json();
    status["players"] = players;
    // The score board of a cleared level, as the server's text, while this peer shows it; empty
    // until then.
    std::string board;
    if (match != nullptr && match->IsServer()) {
        if (match->GetEnemyDeathNum() >= GameManager::kKillsPerLevel) board = match->BuildScoreBoard();
    } else if (match != nullptr) {
        const Label* label = match->_allScoreText.Get();
        if (label != nullptr && label->Object().ActiveSelf()) board = match->ShownBoard();
    }
    status["board"] = board;
    // The start menu's notice of a lost connection while it is shown; empty otherwise.
    const SceneObject* lost = m_Engine.Find(StartMenuScene::kConnectionLost);
    const Label* notice = lost != nullptr ? lost->GetComponent<Label>() : nullptr;
    status["notice"] = notice != nullptr ? notice->text : std::string();
    status["frame_ms"] = FrameStatistics(m_FrameSeconds);
    return status.dump() + "\n";
}

}  // namespace arena
