#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/ref.h"
#include "platform/net/net_component.h"
#include "platform/net/net_protocol.h"

namespace arena {

class RigidBody;

// Owner-authoritative transform synchronisation: the owner's copy sends its position and
// rotation while they differ from what each receiver acknowledged (quantised, at the runtime's
// network tick, on the unreliable channel, as changes against that state), the server relays a client owner's states to the other clients (at its tick, which
// comes at once for an object setting off after standing still), and every other copy plays
// the states back interpolated, a little behind, so motion looks smooth between ticks; a copy at
// rest sets off as soon as a new state comes. States are placed on the time they were simulated
// at (the sender's last fixed step for what fixed steps move), so playback is as even as the
// motion was. A jump of the owner's transform (Transform::Teleport) reaches the copies as a
// jump; a change of the local scale reaches them as it is. In local space the pose is taken
// relative to the parent.
//
// A ballistic object (a projectile) flies straight on its rigid body: its states carry the body's
// velocity, the copies fly on from the last state, and a new state goes out only when the
// flight leaves the path the copies follow (a hit, a turn), not every tick. Whatever else the
// server sends goes the same way without a velocity on the wire: a client carries a copy on at
// the pace and turn it moved to its last state with (net_protocol::Pace, Spin), and the server
// sends a state when the object leaves that path.
//
// The server takes a client owner's states as claims: one that is not a number, lies beyond
// kMaxCoordinate, or moves (or flies) faster than maxSpeed allows is neither applied nor
// relayed, and the owner is sent back to the last plausible pose. The owner's own jump flag
// buys no free move: only a placement the server made (the spawn, ExpectPlacement) does.
class NetworkTransform : public NetComponent {
public:
    // A relayed object whose states stood this many ticks sets off when the next one comes.
    static constexpr int kRestTicks = 3;

    // How far an object may stray from the path its copies follow before it is corrected, and
    // how far it may turn from the way they turn, in radians.
    static constexpr float kPathTolerance = 0.05f;
    static constexpr float kTurnTolerance = glm::radians(5.0f);
    // A relayed state is timed by the server's reckoning of its owner's clock, which settles
    // only over the first seconds, so the pace it gives errs more: its copies are kept closer to
    // the path, so a correction bends their motion too little to see.
    static constexpr float kRelayedPathTolerance = 0.015f;

    // Farther from the origin on any axis, a position or scale is refused.
    static constexpr float kMaxCoordinate = 1.0e4f;
    // Room for the owner's timing (states bunched by the link, a sender clock estimate that
    // shifts) on top of what its speed covers: the reach never goes beyond
    // maxSpeed x kSpeedSlackSeconds + kSpeedSlackDistance ahead of the time passed.
    static constexpr double kSpeedSlackSeconds = 0.5;
    static constexpr float kSpeedSlackDistance = 1.0f;
    // How long the owner has to take up a placement the server made.
    static constexpr double kPlacementSeconds = 5.0;
    // The owner is sent back at most this often while its states stay refused.
    static constexpr double kCorrectionSeconds = 1.0;
    static const std::uint32_t kCorrectMessageId;

    bool inLocalSpace = false;
    bool interpolate = true;
    bool ballistic = false;
    // Server, for an object a client owns: the fastest the owner may move it (and fly it), in
    // units a second; 0 leaves its speed unchecked.
    float maxSpeed = 0.0f;

    void SetInLocalSpace(bool local) { inLocalSpace = local; }

    void OnCreate() override;
    void OnNetSpawn() override;
    // The pose as it stands is where the object starts over: nothing sent, received or
    // buffered before counts, and it is drawn there at once.
    void StartOverHere();

    // Driven by the runtime's transform sync.
    struct OutgoingState {
        net_protocol::TransformEntry state;
        // When it was simulated, on this peer's clock.
        double time = 0.0;
        // It has stood a while: copies are to show it as it is, standing.
        bool atRest = false;
    };
    // batchTime: the time the batch carries, the sender's last fixed step.
    // Owner: the state as it stands.
    OutgoingState OwnerState(double now, double batchTime) const;
    // Server: the state to pass on from a client owner, once one came.
    std::optional<OutgoingState> RelayState(double batchTime);
    // Whether a receiver that holds baseline needs no state now: the same, the same but for a
    // step of the packed rotation, or a flight the copy follows along its path.
    static bool Unchanged(const OutgoingState& now, const OutgoingState& baseline);
    // Whether a copy that carries on from held (at its pace, or along its flight) needs no state
    // now: the same but for its pose, which lies within pathTolerance and kTurnTolerance of
    // where the copy carries it; at rest, one that stands still there (Unchanged).
    static bool CarriedOn(const OutgoingState& now, const OutgoingState& held, float pathTolerance);
    // stateTime: when the sender simulated the state, on this peer's clock. carryOn: the copy
    // moves on at the state's pace once playback passes it (a client's copy of what the server sends).
    void ReceiveEntry(const net_protocol::TransformEntry& entry, double stateTime, double tickSeconds,
                      bool carryOn = false);
    void Interpolate(double now, double delaySeconds);
    // Server: a state that sets a relayed object off again is waiting to be passed on.
    bool RelayRestartPending() const { return m_RelayRestart; }

    // Why a received state cannot stand whoever sent it (not a number, out of bounds); empty if it can.
    static std::string Malformed(const net_protocol::TransformEntry& entry);
    // Server, for a state from the client owner: why it is refused, or empty when it is
    // plausible, which makes it the pose later states are measured from.
    std::string CheckOwnerEntry(const net_protocol::TransformEntry& entry, double stateTime, double now);
    // Server: sends the owner back to the last plausible pose (not more often than kCorrectionSeconds).
    void CorrectOwner(double now);
    // Server: the owner has been told to jump to position (a placement the server made through
    // a call of its own); a state there (within the slack) in kPlacementSeconds is no implausible move.
    void ExpectPlacement(const glm::vec3& position);

private:
    struct State {
        double time = 0.0;
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        // Where the copy moves on from the state, and until when.
        glm::vec3 velocity{0.0f};
        glm::vec3 spin{0.0f};
        double until = 0.0;
    };

    void Apply(const glm::vec3& position, const glm::quat& rotation);
    // Owner: the server's correction.
    void ApplyCorrection(const glm::vec3& position, const glm::quat& rotation);
    // Ballistic owner: the body's velocity on the position grid, or false when it has none to send.
    bool BallisticVelocity(std::int16_t out[3]) const;
    glm::vec3 CurrentPosition() const;
    glm::quat CurrentRotation() const;

    // The owner's jumps before this spawn: states count them from it.
    unsigned m_StartJumps = 0;
    Ref<RigidBody> m_Body;

    // What this copy last received, merged into a full state.
    bool m_ReceivedLocal = false;
    glm::vec3 m_ReceivedPosition{0.0f};
    std::uint32_t m_ReceivedRotation = 0;
    glm::vec3 m_ReceivedScale{1.0f};
    bool m_ReceivedFlying = false;
    std::int16_t m_ReceivedVelocity[3] = {0, 0, 0};
    double m_ReceivedStateTime = 0.0;
    std::uint8_t m_ReceivedJump = 0;
    std::deque<State> m_Buffer;
    // The last buffered state has been applied and nothing newer came: leave the pose alone.
    bool m_Settled = true;

    // The playback time of the last interpolation.
    double m_Playback = 0.0;
    // Server: a client owner's state came, so there is one to relay.
    bool m_RelayActive = false;
    // Server: a state that moves a relayed object that stood still.
    bool m_RelayRestart = false;
    // When the received state, and its position, last changed.
    double m_ReceivedChangeTime = 0.0;
    double m_ReceivedMoveTime = 0.0;

    // Server: the last plausible pose of a client owner's states, in the world, and what the
    // owner may still move beyond its speed (up to the slack) from there.
    bool m_CheckStarted = false;
    glm::vec3 m_PlausiblePosition{0.0f};
    glm::quat m_PlausibleRotation{1.0f, 0.0f, 0.0f, 0.0f};
    double m_PlausibleTime = 0.0;
    float m_Allowance = 0.0f;
    std::optional<glm::vec3> m_Placement;
    double m_PlacementTime = 0.0;
    // The states are refused since this correction went out.
    bool m_Correcting = false;
    double m_CorrectionTime = 0.0;
};

}  // namespace arena
