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
// rotation when they change (quantised, at the runtime's network tick, on the unreliable
// channel), the server relays a client owner's states to the other clients (at its tick, which
// comes at once for an object setting off after standing still), and every other copy plays
// the states back interpolated, a little behind, so motion looks smooth between ticks; a copy at
// rest sets off as soon as a new state comes. States are placed on the time they were simulated
// at (the sender's last fixed step for what fixed steps move), so playback is as even as the
// motion was. A jump of the owner's transform (Transform::Teleport) reaches the copies as a
// jump; a change of the local scale reaches them as it is. In local space the pose is taken
// relative to the parent.
//
// A ballistic object (a projectile) flies straight on its rigid body: its states carry the body's
// velocity, the copies fly on from the last state, and the owner sends a new state only when the
// flight leaves the path the copies follow (a hit, a turn), not every tick.
//
// The server takes a client owner's states as claims: one that is not a number, lies beyond
// kMaxCoordinate, or moves (or flies) faster than maxSpeed allows is neither applied nor
// relayed, and the owner is sent back to the last plausible pose. The owner's own jump flag
// buys no free move: only a placement the server made (the spawn, ExpectPlacement) does.
class NetworkTransform : public NetComponent {
public:
    // After a change a state is sent this many more times, so a lost datagram does not leave
    // a copy at a stale place once the object stops.
    static constexpr int kRepeats = 3;
    // A still object's state is sent again this often, for the same reason.
    static constexpr double kKeyframeSeconds = 1.0;

    // How far a ballistic object may stray from the path its copies fly before it is corrected.
    static constexpr float kBallisticTolerance = 0.05f;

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
    // batchTime: the time the batch carries, the sender's last fixed step.
    // Owner: the entry to send this tick, if any.
    std::optional<net_protocol::TransformEntry> BuildOwnerEntry(double now, double batchTime);
    // Server: the entry to pass on from a client owner this tick, if any.
    std::optional<net_protocol::TransformEntry> TakeRelayEntry(double now, double batchTime);
    // stateTime: when the sender simulated the state, on this peer's clock.
    void ReceiveEntry(const net_protocol::TransformEntry& entry, double stateTime, double tickSeconds);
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
        // Where a ballistic copy flies on from the state.
        glm::vec3 velocity{0.0f};
    };

    void Apply(const glm::vec3& position, const glm::quat& rotation);
    // Owner: the server's correction.
    void ApplyCorrection(const glm::vec3& position, const glm::quat& rotation);
    net_protocol::TransformEntry MakeEntry(std::uint8_t flags, double now, double batchTime) const;
    // Ballistic owner: the body's velocity on the position grid, or false when it has none to send.
    bool BallisticVelocity(std::int16_t out[3]) const;
    glm::vec3 CurrentPosition() const;
    glm::quat CurrentRotation() const;

    // What the owner last sent.
    bool m_SentLocal = false;
    bool m_SentFull = false;
    std::int16_t m_SentPosition[3] = {0, 0, 0};
    glm::vec3 m_SentFullPosition{0.0f};
    std::uint32_t m_SentRotation = 0;
    int m_RepeatsLeft = 0;
    double m_LastSendTime = 0.0;
    unsigned m_SentJumps = 0;
    int m_TeleportRepeatsLeft = 0;
    glm::vec3 m_SentScale{1.0f};
    int m_ScaleRepeatsLeft = 0;
    // Ballistic owner: the body, and the flight its copies were last sent.
    Ref<RigidBody> m_Body;
    bool m_SentFlying = false;
    std::int16_t m_SentVelocity[3] = {0, 0, 0};
    double m_SentStateTime = 0.0;

    // What this copy last received, merged into a full state.
    bool m_ReceivedLocal = false;
    glm::vec3 m_ReceivedPosition{0.0f};
    std::uint32_t m_ReceivedRotation = 0;
    glm::vec3 m_ReceivedScale{1.0f};
    bool m_ReceivedFlying = false;
    std::int16_t m_ReceivedVelocity[3] = {0, 0, 0};
    double m_ReceivedStateTime = 0.0;
    std::deque<State> m_Buffer;
    // The last buffered state has been applied and nothing newer came: leave the pose alone.
    bool m_Settled = true;
    // The playback time of the last interpolation.
    double m_Playback = 0.0;
    // Server: relay bookkeeping for a client-owned object.
    bool m_RelayActive = false;
    bool m_RelayDirty = false;
    int m_RelayRepeatsLeft = 0;
    double m_LastRelayTime = 0.0;
    // Server: a state that moves a relayed object that stood still, all its repeats sent.
    bool m_RelayRestart = false;
    int m_RelayTeleportsLeft = 0;
    int m_RelayScalesLeft = 0;
    // When the received position last changed.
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
