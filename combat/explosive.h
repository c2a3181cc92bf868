#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/core/ref.h"
#include "platform/net/net_component.h"

namespace arena {

class Engine;
class SoundSource;
class Template;

// The effects object of a match. Server code asks it to show an effect; every client then
// shows its own copy: particles from the local pool, a crystal's debris with a push of the
// bodies around it, and two sounds. Nothing but the call itself travels.
class Explosive : public NetComponent {
public:
    static constexpr const char* kNetworkTypeName = "Explosive";

    static constexpr float kCrystalBlastRadius = 5.0f;
    static constexpr float kCrystalBlastUpward = 1.0f;

    // The recorded effects object, or the first active one found in the loaded scenes.
    static Explosive* Instance(Engine& engine);
    // Enters the four client calls into the engine's call table; safe to call again.
    static void RegisterRemoteCalls(Engine& engine);

    const Template* _missileParticles = nullptr;
    const Template* _bulletParticles = nullptr;
    const Template* _cyrstalChips1 = nullptr;
    const Template* _cyrstalChips2 = nullptr;
    const Template* _prizeParticles = nullptr;
    Ref<SoundSource> appearAudio;
    Ref<SoundSource> alertAudio;
    float _crystalExplosionForce = 0.0f;

    void OnCreate() override;

    // Server: send the effect to every connected client. Elsewhere they do nothing.
    void SendMissileExplosioinClientRpc(const std::optional<std::vector<glm::vec3>>& destoryPos,
                                        const glm::vec3& explosionPos) const;
    void SendBox1ExplosioinClientRpc(const glm::vec3& explosionPos) const;
    void SendAddPrizeEffectClientRpc(const glm::vec3& explosionPos) const;
    void SendCrystalExplosioinClientRpc(const glm::vec3& explosionPos, std::int32_t type) const;

    // What each client runs when the call reaches it.
    void MissileExplosioinClientRpc(const std::optional<std::vector<glm::vec3>>& destoryPos,
                                    const glm::vec3& explosionPos);
    void Box1ExplosioinClientRpc(const glm::vec3& explosionPos);
    void AddPrizeEffectClientRpc(const glm::vec3& explosionPos);
    void CrystalExplosioinClientRpc(const glm::vec3& explosionPos, std::int32_t type);

private:
    // An instance of the template from the local pool at the point, unrotated.
    void ShowFromPool(const Template* prefab, const glm::vec3& at);
};

}  // namespace arena
