#include "platform/net/network_transform.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/template.h"
#include "platform/core/transform.h"
#include "platform/physics/rigid_body.h"
#include "platform/net/client_rpc_params.h"
#include "platform/net/remote_call_table.h"
#include "platform/net/replicated_object.h"

namespace arena {

namespace {
constexpr std::size_t kMaxBufferedStates = 32;
using net_protocol::TransformEntry;
// A velocity on the position grid may be this much longer than the one it stands for.
constexpr float kVelocityGrid = 1.0f / 64.0f;

bool Bounded(const glm::vec3& value) {
    // Written so that a value that is not a number is out of bounds.
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(value[i]) <= NetworkTransform::kMaxCoordinate)) return false;
    }
    return true;
}
}  // namespace

const std::uint32_t NetworkTransform::kCorrectMessageId = Template::IdOf("NetworkTransform.Correct");

void NetworkTransform::OnCreate() {
    RemoteCallTable& calls = GetEngine().PerEngine<RemoteCallTable>();
    if (calls.Contains(kCorrectMessageId)) return;
    // The rotation travels packed as in transform entries.
    calls.RegisterClientRpc<NetworkTransform, glm::vec3, std::uint32_t>(
        kCorrectMessageId, [](NetworkTransform& self, const glm::vec3& position, std::uint32_t rotation) {
            self.ApplyCorrection(position, net_protocol::DequantizeRotation(rotation));
        });
}

glm::vec3 NetworkTransform::CurrentPosition() const {
    const Transform& transform = GetTransform();
    return inLocalSpace ? transform.localPosition : transform.Position();
}

glm::quat NetworkTransform::CurrentRotation() const {
    const Transform& transform = GetTransform();
    return inLocalSpace ? transform.localRotation : transform.Rotation();
}

void NetworkTransform::Apply(const glm::vec3& position, const glm::quat& rotation) {
    Transform& transform = GetTransform();
    if (inLocalSpace) {
        transform.localPosition = position;
        transform.localRotation = rotation;
    } else {
        transform.SetPosition(position);
        transform.SetRotation(rotation);
    }
}

void NetworkTransform::OnNetSpawn() { StartOverHere(); }

void NetworkTransform::StartOverHere() {
    const double now = GetEngine().GetTime().time;
    // Where a (re)spawned object stands is a placement, not a step of its motion; the copies
    // start there from their spawn record.
    GetTransform().MarkJump();
    m_StartJumps = GetTransform().JumpCount();
    m_Body = MakeRef(ballistic ? Object().GetComponent<RigidBody>() : nullptr);
    m_ReceivedFlying = false;
    m_ReceivedLocal = inLocalSpace;
    m_ReceivedPosition = CurrentPosition();
    m_ReceivedRotation = net_protocol::QuantizeRotation(CurrentRotation());
    m_ReceivedScale = GetTransform().localScale;
    m_ReceivedStateTime = now;
    m_ReceivedJump = 0;
    m_Buffer.clear();
    m_Settled = true;
    m_RelayActive = false;
    m_RelayRestart = false;
    m_ReceivedChangeTime = now;
    m_ReceivedMoveTime = now;
    // The server measures the owner's first state from where the spawn hooks leave the object.
    m_CheckStarted = false;
    m_Placement.reset();
    m_Correcting = false;
}

bool NetworkTransform::BallisticVelocity(std::int16_t out[3]) const {
    const RigidBody* body = m_Body.Get();
    if (body == nullptr || inLocalSpace || !net_protocol::QuantizePosition(body->Velocity(), out)) return false;
    return out[0] != 0 || out[1] != 0 || out[2] != 0;
}

NetworkTransform::OutgoingState NetworkTransform::OwnerState(double now, double batchTime) const {
    TransformEntry entry;
    entry.networkObjectId = NetworkObjectId();
    if (inLocalSpace) entry.flags |= TransformEntry::kLocalSpace;
    const glm::vec3 position = CurrentPosition();
    if (!net_protocol::QuantizePosition(position, entry.position)) {
        std::fill(entry.position, entry.position + 3, std::int16_t{0});
        entry.flags |= TransformEntry::kFullPosition;
        entry.fullPosition = position;
    }
    entry.rotation = net_protocol::QuantizeRotation(CurrentRotation());
    entry.scale = GetTransform().localScale;
    if (!BallisticVelocity(entry.velocity)) std::fill(entry.velocity, entry.velocity + 3, std::int16_t{0});
    entry.jump = static_cast<std::uint8_t>(GetTransform().JumpCount() - m_StartJumps);
    // A pose the last fixed step left held at the batch's time; one moved since, now. An engine
    // without presentation keeps no fixed-step poses: there (a dedicated server, a bot) what
    // moves, moves in fixed steps.
    if (GetEngine().RunsPresentation() && !GetTransform().AtLastFixedStepPose()) {
        entry.ageMs = net_protocol::EntryAgeMs(batchTime, now);
        if (entry.ageMs != 0) entry.flags |= TransformEntry::kHasAge;
    }
    return {entry, batchTime - entry.ageMs / 1000.0};
}

std::optional<NetworkTransform::OutgoingState> NetworkTransform::RelayState(double batchTime) {
    m_RelayRestart = false;
    if (!m_RelayActive) return std::nullopt;
    TransformEntry entry;
    entry.networkObjectId = NetworkObjectId();
    if (m_ReceivedLocal) entry.flags |= TransformEntry::kLocalSpace;
    if (!net_protocol::QuantizePosition(m_ReceivedPosition, entry.position)) {
        std::fill(entry.position, entry.position + 3, std::int16_t{0});
        entry.flags |= TransformEntry::kFullPosition;
        entry.fullPosition = m_ReceivedPosition;
    }
    entry.rotation = m_ReceivedRotation;
    entry.scale = m_ReceivedScale;
    if (m_ReceivedFlying) std::copy(m_ReceivedVelocity, m_ReceivedVelocity + 3, entry.velocity);
    entry.jump = m_ReceivedJump;
    // Passed on with the owner's timing, not the relay's.
    entry.ageMs = net_protocol::EntryAgeMs(batchTime, m_ReceivedStateTime);
    if (entry.ageMs != 0) entry.flags |= TransformEntry::kHasAge;
    return OutgoingState{entry, m_ReceivedStateTime};
}

bool NetworkTransform::Unchanged(const OutgoingState& now, const OutgoingState& baseline) {
    if (net_protocol::SameState(now.state, baseline.state)) return true;
    // A body at rest flickers between neighbouring steps of the packed rotation: with nothing
    // else changed, a step is no news, and the copies stay within a step of the pose.
    if (net_protocol::NeighbouringRotations(now.state.rotation, baseline.state.rotation)) {
        TransformEntry settled = now.state;
        settled.rotation = baseline.state.rotation;
        if (net_protocol::SameState(settled, baseline.state)) return true;
    }
    const bool flying = (now.state.velocity[0] | now.state.velocity[1] | now.state.velocity[2]) != 0;
    TransformEntry onPath = now.state;
    std::copy(baseline.state.position, baseline.state.position + 3, onPath.position);
    onPath.fullPosition = baseline.state.fullPosition;
    onPath.flags = (onPath.flags & ~TransformEntry::kFullPosition) | (baseline.state.flags & TransformEntry::kFullPosition);
    if (!flying || !net_protocol::SameState(onPath, baseline.state)) return false;
    // In flight the copies move too: what counts is leaving the path they follow.
    const glm::vec3 along = net_protocol::EntryPosition(baseline.state) +
                            net_protocol::DequantizePosition(baseline.state.velocity) *
                                static_cast<float>(now.time - baseline.time);
    return glm::distance(net_protocol::EntryPosition(now.state), along) <= kPathTolerance;
}

bool NetworkTransform::CarriedOn(const OutgoingState& now, const OutgoingState& held, float pathTolerance) {
    const bool flying = (now.state.velocity[0] | now.state.velocity[1] | now.state.velocity[2]) != 0 ||
                        (held.state.velocity[0] | held.state.velocity[1] | held.state.velocity[2]) != 0;
    if (flying) return Unchanged(now, held);
    if (now.atRest) {
        return Unchanged(now, held) && net_protocol::Pace(held.state) == glm::vec3(0.0f) &&
               net_protocol::Spin(held.state) == glm::vec3(0.0f);
    }
    constexpr std::uint8_t kPlace = TransformEntry::kFullPosition | TransformEntry::kLocalSpace;
    if ((now.state.flags & kPlace) != 0 || (held.state.flags & kPlace) != 0) return Unchanged(now, held);
    TransformEntry atHeld = now.state;
    std::copy(held.state.position, held.state.position + 3, atHeld.position);
    atHeld.rotation = held.state.rotation;
    if (!net_protocol::SameState(atHeld, held.state)) return false;
    const auto ahead = static_cast<std::int32_t>(now.state.timeMs - held.state.timeMs);
    const float seconds = static_cast<float>(std::clamp(ahead, 0, net_protocol::kMaxCarryMs)) / 1000.0f;
    const glm::vec3 along = net_protocol::EntryPosition(held.state) + net_protocol::Pace(held.state) * seconds;
    if (glm::distance(net_protocol::EntryPosition(now.state), along) > pathTolerance) return false;
    const glm::quat turned =
        net_protocol::Turned(net_protocol::DequantizeRotation(held.state.rotation), net_protocol::Spin(held.state), seconds);
    // The angle between two rotations from their dot product: both signs are one rotation.
    const float dot = std::fabs(glm::dot(turned, net_protocol::DequantizeRotation(now.state.rotation)));
    return 2.0f * std::acos(std::min(1.0f, dot)) <= kTurnTolerance;
}

void NetworkTransform::ReceiveEntry(const TransformEntry& entry, double stateTime, double tickSeconds, bool carryOn) {
    const bool local = (entry.flags & TransformEntry::kLocalSpace) != 0;
    // Every entry sent until a state after the jump is acknowledged carries it: the copy jumps once.
    const bool jumps = (entry.flags & TransformEntry::kTeleport) != 0 && entry.jump != m_ReceivedJump;
    const bool snap = jumps || local != m_ReceivedLocal || !interpolate;
    m_ReceivedStateTime = stateTime;
    const glm::vec3 position = net_protocol::EntryPosition(entry);
    const bool flying = (entry.flags & TransformEntry::kHasVelocity) != 0;
    std::int16_t velocity[3] = {0, 0, 0};
    if (flying) std::copy(entry.velocity, entry.velocity + 3, velocity);
    const bool flightChanged = flying != m_ReceivedFlying || !std::equal(velocity, velocity + 3, m_ReceivedVelocity);
    if ((entry.flags & TransformEntry::kHasScale) != 0) GetTransform().localScale = entry.scale;
    const bool changed = local != m_ReceivedLocal || position != m_ReceivedPosition ||
                         entry.rotation != m_ReceivedRotation || flightChanged || entry.scale != m_ReceivedScale ||
                         entry.jump != m_ReceivedJump;
    if (changed) {
        // Setting off: after standing still, or after standing on one spot for a while. A later
        // state in the same frame must not cancel a restart still waiting to go out.
        const double rest = kRestTicks * tickSeconds;
        const bool setsOff = stateTime - m_ReceivedChangeTime > rest ||
                             (position != m_ReceivedPosition && stateTime - m_ReceivedMoveTime > rest);
        m_RelayRestart = m_RelayRestart || (m_RelayActive && setsOff);
        m_ReceivedChangeTime = stateTime;
    }
    if (position != m_ReceivedPosition) m_ReceivedMoveTime = stateTime;
    m_RelayActive = true;
    m_ReceivedPosition = position;
    m_ReceivedRotation = entry.rotation;
    m_ReceivedScale = entry.scale;
    m_ReceivedJump = entry.jump;
    m_ReceivedLocal = local;
    inLocalSpace = local;
    m_ReceivedFlying = flying;
    std::copy(velocity, velocity + 3, m_ReceivedVelocity);

    State state{stateTime, m_ReceivedPosition, net_protocol::DequantizeRotation(m_ReceivedRotation)};
    if (flying) {
        state.velocity = net_protocol::DequantizePosition(velocity);
        state.until = std::numeric_limits<double>::infinity();
    } else if (carryOn && !local) {
        state.velocity = net_protocol::Pace(entry);
        state.spin = net_protocol::Spin(entry);
        state.until = stateTime + net_protocol::kMaxCarryMs / 1000.0;
    }
    if (snap) {
        m_Settled = false;
        m_Buffer.clear();
        m_Buffer.push_back(state);
        return;
    }
    // Playback starts from where the copy stands, one tick before the first state.
    if (m_Buffer.empty()) m_Buffer.push_back({stateTime - tickSeconds, CurrentPosition(), CurrentRotation()});
    // A resend of the state last buffered, reaching a copy that is heading there or
    // standing there, changes nothing; buffered anew it would hold the copy at rest until
    // playback passed it, delaying the motion that follows.
    if (state.position == m_Buffer.back().position && state.rotation == m_Buffer.back().rotation &&
        state.velocity == m_Buffer.back().velocity && state.spin == m_Buffer.back().spin &&
        (!m_Settled || (CurrentPosition() == state.position && CurrentRotation() == state.rotation))) {
        return;
    }
    // A copy carried on past its last state goes on from where it stands: a state that corrects
    // the path bends it there instead of making it jump back.
    const State& last = m_Buffer.back();
    if (!m_Settled && m_Buffer.size() == 1 && last.time < m_Playback &&
        (last.velocity != glm::vec3(0.0f) || last.spin != glm::vec3(0.0f))) {
        m_Buffer.back() = {m_Playback, CurrentPosition(), CurrentRotation()};
    }
    // A copy at rest sets off toward a new state at once, not an interpolation delay later.
    if (m_Settled) m_Buffer.back().time = std::max(m_Buffer.back().time, m_Playback);
    m_Settled = false;
    if (state.time <= m_Buffer.back().time) {
        state.time = m_Buffer.back().time;
        m_Buffer.back() = state;
    } else {
        m_Buffer.push_back(state);
    }
    while (m_Buffer.size() > kMaxBufferedStates) m_Buffer.pop_front();
}

std::string NetworkTransform::Malformed(const TransformEntry& entry) {
    // A rotation is three components of a fixed range on the wire, always a number.
    if (!Bounded(net_protocol::EntryPosition(entry))) {
        return "its position is not a number or out of bounds";
    }
    if ((entry.flags & TransformEntry::kHasScale) != 0 && !Bounded(entry.scale)) {
        return "its scale is not a number or out of bounds";
    }
    return {};
}

std::string NetworkTransform::CheckOwnerEntry(const TransformEntry& entry, double stateTime, double now) {
    const Transform& transform = GetTransform();
    const float slack = maxSpeed * static_cast<float>(kSpeedSlackSeconds) + kSpeedSlackDistance;
    if (!m_CheckStarted) {
        m_CheckStarted = true;
        m_PlausiblePosition = transform.Position();
        m_PlausibleRotation = transform.Rotation();
        m_PlausibleTime = stateTime;
        m_Allowance = slack;
    }
    std::string problem = Malformed(entry);
    if (!problem.empty()) return problem;
    const Transform* parent = (entry.flags & TransformEntry::kLocalSpace) != 0 ? transform.Parent() : nullptr;
    glm::vec3 position = net_protocol::EntryPosition(entry);
    glm::quat rotation = net_protocol::DequantizeRotation(entry.rotation);
    if (parent != nullptr) {
        position = parent->TransformPoint(position);
        rotation = parent->Rotation() * rotation;
    }
    if (maxSpeed > 0.0f) {
        if ((entry.flags & TransformEntry::kHasVelocity) != 0 &&
            glm::length(net_protocol::DequantizePosition(entry.velocity)) > maxSpeed + kVelocityGrid) {
            return "it flies faster than it can";
        }
        if (m_Placement && now - m_PlacementTime > kPlacementSeconds) m_Placement.reset();
        // What the time since the last plausible state covers, with what is left of the slack:
        // over any span the owner gains no more than the slack on its speed, however often it sends.
        const float reach = m_Allowance + maxSpeed * static_cast<float>(std::max(0.0, stateTime - m_PlausibleTime));
        const float moved = glm::distance(position, m_PlausiblePosition);
        if (moved <= reach) {
            m_Allowance = std::min(slack, reach - moved);
        } else if (m_Placement && glm::distance(position, *m_Placement) <= slack) {
            // The owner's first states after the jump are sent at once, so they are close to it.
            m_Allowance = slack - glm::distance(position, *m_Placement);
            m_Placement.reset();
        } else {
            return "it moves faster than it can";
        }
    }
    m_PlausiblePosition = position;
    m_PlausibleRotation = rotation;
    m_PlausibleTime = std::max(m_PlausibleTime, stateTime);
    m_Correcting = false;
    return {};
}

void NetworkTransform::CorrectOwner(double now) {
    if (m_Correcting && now - m_CorrectionTime < kCorrectionSeconds) return;
    m_Correcting = true;
    m_CorrectionTime = now;
    ClientRpcParams owner;
    owner.targetClientIds = std::vector<ClientId>{OwnerClientId()};
    SendClientRpcTo(kCorrectMessageId, owner, m_PlausiblePosition, net_protocol::QuantizeRotation(m_PlausibleRotation));
}

void NetworkTransform::ExpectPlacement(const glm::vec3& position) {
    m_Placement = position;
    m_PlacementTime = GetEngine().GetTime().time;
}

void NetworkTransform::ApplyCorrection(const glm::vec3& position, const glm::quat& rotation) {
    // Only the owner moves the object; a copy follows the states the server relays.
    if (!IsOwner()) return;
    GetTransform().Teleport(position, rotation);
}

void NetworkTransform::Interpolate(double now, double delaySeconds) {
    const double playback = now - delaySeconds;
    m_Playback = playback;
    if (m_Settled && m_RelayActive && inLocalSpace == m_ReceivedLocal) {
        // A state at rest is not sent again, so whatever moved the copy since (a body of its own
        // falling, a parent change that came after the state) is undone here.
        const glm::quat rotation = net_protocol::DequantizeRotation(m_ReceivedRotation);
        if (CurrentPosition() != m_ReceivedPosition || CurrentRotation() != rotation) Apply(m_ReceivedPosition, rotation);
    }
    if (m_Settled || m_Buffer.empty()) return;
    while (m_Buffer.size() >= 2 && m_Buffer[1].time <= playback) m_Buffer.pop_front();
    const State& from = m_Buffer.front();
    if (m_Buffer.size() == 1) {
        const bool carried = from.velocity != glm::vec3(0.0f) || from.spin != glm::vec3(0.0f);
        const bool moves = carried && playback > from.time;
        const auto ahead = static_cast<float>(std::min(playback, from.until) - from.time);
        if (moves) {
            Apply(from.position + from.velocity * ahead, net_protocol::Turned(from.rotation, from.spin, ahead));
        } else {
            Apply(from.position, from.rotation);
        }
        m_Settled = playback >= from.time && !carried;
        return;
    }
    const State& to = m_Buffer[1];
    const double span = to.time - from.time;
    const float blend = span <= 0.0 ? 1.0f : static_cast<float>(std::clamp((playback - from.time) / span, 0.0, 1.0));
    Apply(glm::mix(from.position, to.position, blend), glm::slerp(from.rotation, to.rotation, blend));
}

}  // namespace arena
