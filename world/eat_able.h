#pragma once

#include <cstdint>

#include "platform/net/net_component.h"
#include "world/prize.h"

namespace arena {

// A prize: spins in place where somebody watches, carries what its consumer gains (see
// PrizeEffects), and removes itself 15 seconds after it starts unless somebody takes it
// first. Every peer runs its own copy; a client's copy that goes before the server's despawn
// arrives is one the networking layer expects.
class EatAble : public NetComponent {
public:
    static constexpr const char* kNetworkTypeName = "EatAble";
    static constexpr float kLifetimeSeconds = 15.0f;

    // Local to each peer: set by the first consumer, so a prize is used once.
    bool _isEat = false;
    std::int32_t _addHp = 0;
    float _addSpeed = 0.0f;
    Prize prize = Prize::Apple;
    // Degrees per frame, deliberately not scaled by the frame time.
    const float _speed = 0.5f;

    void OnStart() override;
    void OnPresent() override;
};

}  // namespace arena
