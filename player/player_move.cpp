/*
 * Brings a character into the match, from creation to its place in the arena. OnCreate registers
 * the remote calls and caches components; OnNetSpawn sets the name and the owner's call target on
 * the server and hooks the copy to the match rules; OnGameStart has the server take a spawn point
 * and send it to the owner, whose copy moves itself in SetSpawnClientRpc. The rules may be
 * installed before or after the character, so OnNetSpawn and OnStart both check for current rules
 * as well as listening.
 */
#include "player/player_move.h"

#include <string>
#include <vector>

#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/net/network_animator_link.h"
#include "platform/net/network_runtime.h"
#include "platform/net/network_transform.h"
#include "platform/net/remote_call_table.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/character_controller.h"
#include "platform/render/animator.h"
#include "platform/ui/joystick.h"
#include "player/joy_button.h"
#include "player/player_calls.h"
#include "rules/match_rules.h"

namespace arena {

namespace {
// Each copy takes this position at network spawn; the owner's copy leaves it for a real spawn
// point when SetSpawnClientRpc arrives.
const glm::vec3 kNetworkSpawnPosition(0.0f, 0.0f, -6.0f);
}  // namespace

void PlayerMove::RegisterRemoteCalls(Engine& engine) {
    using namespace player_calls;
    RemoteCallTable& calls = engine.PerEngine<RemoteCallTable>();
    // The table belongs to the engine and each character comes here on creation, so only the first
    // one fills it. The id entered last stands for the whole set: a call added below it would not
    // be covered by this check.
    if (calls.Contains(kSetHealthServerRpc)) return;
    calls.RegisterServerRpc<PlayerMove>(kSetCharacterEnabledServerRpc, true,
                                        [](PlayerMove& self) { self.SetCharacterEnabledServerRpc(); });
    calls.RegisterClientRpc<PlayerMove, glm::vec3>(
        kSetSpawnClientRpc, [](PlayerMove& self, const glm::vec3& position) { self.SetSpawnClientRpc(position); });
    calls.RegisterServerRpc<PlayerMove, std::uint64_t>(
        kPickupObjServerRpc, true, [](PlayerMove& self, std::uint64_t id) { self.PickupObjServerRpc(id); });
    calls.RegisterServerRpc<PlayerMove>(kDropObjServerRpc, true, [](PlayerMove& self) { self.DropObjServerRpc(); });
    calls.RegisterServerRpc<PlayerMove, glm::vec3, glm::vec3, std::int32_t>(
        kFireServerRpc, true,
        [](PlayerMove& self, const glm::vec3& pos, const glm::vec3& rota, std::int32_t type) {
            self.FireServerRpc(pos, rota, type);
        });
    calls.RegisterServerRpc<PlayerMove, bool>(kRunServerRpc, true,
                                              [](PlayerMove& self, bool isRun) { self.RunServerRpc(isRun); });
    calls.RegisterClientRpc<PlayerMove>(kNotifyGameOverClientRpc,
                                        [](PlayerMove& self) { self.NotifyGameOverClientRpc(); });
    calls.RegisterServerRpc<PlayerMove, glm::vec3, std::uint64_t>(
        kPushServerRpc, true,
        [](PlayerMove& self, const glm::vec3& dir, std::uint64_t id) { self.PushServerRpc(dir, id); });
    calls.RegisterServerRpc<PlayerMove, std::uint64_t>(
        kDestroyPrizeServerRpc, true, [](PlayerMove& self, std::uint64_t id) { self.DestroyPrizeServerRpc(id); });
    calls.RegisterServerRpc<PlayerMove, std::int32_t>(
        kSetHealthServerRpc, true, [](PlayerMove& self, std::int32_t health) { self.SetHealthServerRpc(health); });
}

PlayerMove::PlayerMove()
    : m_HasPicked(*this, false), Health(*this, kFullHealth), Score(*this, 0), PlayerName(*this, FixedText32()) {}

void PlayerMove::OnCreate() {
    RegisterRemoteCalls(GetEngine());
    GetEngine().GetLog().Info("player move Awake");
    animator = MakeRef(Object().GetComponent<Animator>());
    m_AnimatorLink = MakeRef(Object().GetComponent<NetworkAnimatorLink>());
    m_Replicated = MakeRef(Replicated());
}

// While the cached reference is empty, the component's own IsOwner answers instead.
bool PlayerMove::OwnsThisCopy() const {
    const ReplicatedObject* replicated = m_Replicated.Get();
    return replicated != nullptr ? replicated->IsOwner() : IsOwner();
}

void PlayerMove::OnNetSpawn() {
    Engine& engine = GetEngine();
    Log& log = engine.GetLog();
    log.Info(std::string("player move OnNetworkSpawn,is server:") + (IsServer() ? "True" : "False"));
    log.Info("owner Client id:" + std::to_string(OwnerClientId()));
    if (SoundSource* audio = fireAudio.Get()) m_OriginalPitch = audio->pitch;
    GetTransform().SetPosition(kNetworkSpawnPosition);
    m_ScoreChanged = Score.onValueChanged.Listen(
        [this](const std::int32_t& previous, const std::int32_t& current) { OnScoreChanged(previous, current); });
    m_HealthChanged = Health.onValueChanged.Listen(
        [this](const std::int32_t& previous, const std::int32_t& current) { OnHealthChanged(previous, current); });
    if (IsServer()) {
        // The session named the client when it was approved; a character spawned otherwise
        // keeps the plain numbered name.
        const NetworkRuntime* runtime = Runtime();
        std::string name = runtime != nullptr ? runtime->PlayerNameOf(OwnerClientId()) : std::string();
        // An empty name, with or without a runtime, becomes a numbered one: client 3 is called
        // "Player 3".
        if (name.empty()) name = "Player " + std::to_string(OwnerClientId());
        PlayerName.SetValue(FixedText32(name));
        // OnGameStart addresses the spawn point with these targets, so they must be filled before
        // the server's copy gets there.
        m_OwnerRPCParams.targetClientIds = std::vector<ClientId>{OwnerClientId()};
    }
    // Every newly loaded game scene brings match rules whose controls the owner must take, so
    // the character listens for them also when rules are already there.
    m_RulesInstalled = MatchRules::OnInstalled(engine).Listen([this] { SubscribeToDelegatesAndUpdateValues(); });
    if (MatchRules::Current(engine) != nullptr) {
        log.Info("gamemanager singleton true");
        SubscribeToDelegatesAndUpdateValues();
    } else {
        log.Info("gamemanager singleton false");
    }
}

void PlayerMove::OnNetDespawn() { EndSubscriptions(); }

void PlayerMove::OnDestroyed() { EndSubscriptions(); }

// The listeners capture this, so they must be cancelled before the component goes. Despawn and
// destruction both lead here, so Cancel can run twice on the same subscription.
void PlayerMove::EndSubscriptions() {
    m_ScoreChanged.Cancel();
    m_HealthChanged.Cancel();
    m_MatchStarted.Cancel();
    m_RulesInstalled.Cancel();
}

void PlayerMove::SubscribeToDelegatesAndUpdateValues() {
    GetEngine().GetLog().Info("Player move:SubscribeToDelegatesAndUpdateValues");
    // Fetched ahead of the owner check because the server's copy needs its controller too, in
    // SetCharacterEnabledServerRpc.
    m_CharacterController = MakeRef(Object().GetComponent<CharacterController>());
    if (!IsClient() || !IsOwner()) return;
    const MatchRules* rules = MatchRules::Current(GetEngine());
    if (rules == nullptr) return;
    SceneObject* stick = rules->JoystickControl();
    SceneObject* fire = rules->FireControl();
    SceneObject* pick = rules->PickControl();
    // All three references are overwritten even when the new rules lack a control, so none keeps
    // pointing at a control of an earlier scene.
    joystick = MakeRef(stick != nullptr ? stick->GetComponent<Joystick>() : nullptr);
    joyButton = MakeRef(fire != nullptr ? fire->GetComponent<JoyButton>() : nullptr);
    pickButton = MakeRef(pick != nullptr ? pick->GetComponent<JoyButton>() : nullptr);
}

void PlayerMove::OnStart() {
    Engine& engine = GetEngine();
    engine.GetLog().Info("player move Start");
    const bool rulesInstalled = MatchRules::Current(engine) != nullptr;
    m_MatchStarted = MatchRules::OnMatchStart(engine).Listen([this] { OnGameStart(); });
    // With rules already installed the character does not wait for the event: it goes through the
    // match start now, and again at each event that follows.
    if (rulesInstalled) OnGameStart();
}

void PlayerMove::OnGameStart() {
    Engine& engine = GetEngine();
    engine.GetLog().Info("on game start ");
    _isGameOver = false;
    MatchRules* rules = MatchRules::Current(engine);
    if (rules == nullptr) return;
    if (IsServer()) {
        // Each call takes a point from the rules. When none is returned, nothing is sent and the
        // character stays where it stands.
        if (SceneObject* point = rules->ConsumeNextSpawnPoint()) {
            const glm::vec3 spawn = point->transform.Position();
            // The sync component is given the position before the owner is told to go there, so it
            // has it by the time the owner's jump shows up on the server.
            if (NetworkTransform* sync = Object().GetComponent<NetworkTransform>()) sync->ExpectPlacement(spawn);
            SendClientRpcTo(player_calls::kSetSpawnClientRpc, m_OwnerRPCParams, spawn);
        }
    }
    // OnScoreChanged reports changes only, so the rules get the present score here, even if it is
    // still 0.
    if (IsOwner()) rules->OwnScoreChanged(Score.Value());
}

// Runs on the owner's client. The controller is off while the transform jumps, so it cannot act on
// the character in the middle of the placement. Afterwards the controller is enabled and the
// object active, whatever they were before, and the character has no rotation, since the
// quaternion takes w first.
void PlayerMove::SetSpawnClientRpc(const glm::vec3& position) {
    CharacterController* controller = m_CharacterController.Get();
    if (controller != nullptr) controller->enabled = false;
    GetTransform().Teleport(position, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (controller != nullptr) controller->enabled = true;
    Object().SetActive(true);
}

// Switches on the controller of the server's copy alone; nothing here passes the change on to
// other peers.
void PlayerMove::SetCharacterEnabledServerRpc() {
    if (CharacterController* controller = m_CharacterController.Get()) controller->enabled = true;
}

Routine PlayerMove::Charactor() {
    co_await WaitSeconds{2.0f};
    GetEngine().GetLog().Info("charactor 允许");
    // The reference is resolved after the two-second wait, not before it, so a controller that
    // went away meanwhile is skipped.
    if (CharacterController* controller = m_CharacterController.Get()) controller->enabled = true;
}

}  // namespace arena
