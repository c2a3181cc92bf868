/*
 * Turns bool parameters and played states into a pose matrix and an opacity, worked out on
 * request. Each layer keeps its state and start time, but only layer 0 affects the drawing.
 * OnPresent advances the bob's weight and phase, which PoseMatrix then reads.
 */
#include "platform/render/animator.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/engine.h"

namespace arena {

namespace {
constexpr float kPi = 3.14159265358979f;
// How fast the bob fades in and out when walking starts and stops, per second.
constexpr float kRunBlendRate = 8.0f;
constexpr float kRecoilTiltDegrees = 8.0f;
}  // namespace

void Animator::SetBool(const std::string& name, bool value) {
    auto found = m_Bools.find(name);
    // Repeating a value raises no event, but a first false is stored and announced.
    if (found != m_Bools.end() && found->second == value) return;
    m_Bools[name] = value;
    boolChanged.Invoke(name, value);
}

bool Animator::GetBool(const std::string& name) const {
    auto found = m_Bools.find(name);
    return found != m_Bools.end() && found->second;
}

void Animator::Play(const std::string& state, int layer) {
    m_Layers[layer] = Playing{state, GetEngine().GetTime().time};
    statePlayed.Invoke(state, layer);
}

const Animator::Playing* Animator::Current(int layer) const {
    const auto found = m_Layers.find(layer);
    if (found == m_Layers.end()) return nullptr;
    const Playing& playing = found->second;
    // Only the recoil state runs out; others, death included, last until the next Play on that
    // layer.
    if (playing.state == recoilState && StateTime(layer) >= recoilSeconds) return nullptr;
    return &playing;
}

std::string Animator::CurrentState(int layer) const {
    const Playing* playing = Current(layer);
    return playing == nullptr ? std::string() : playing->state;
}

float Animator::StateTime(int layer) const {
    const auto found = m_Layers.find(layer);
    if (found == m_Layers.end()) return 0.0f;
    return static_cast<float>(GetEngine().GetTime().time - found->second.startedAt);
}

void Animator::OnPresent() {
    const float dt = GetEngine().GetTime().deltaTime;
    const float target = GetBool(runParameter) ? 1.0f : 0.0f;
    const float step = kRunBlendRate * dt;
    // The clamp stops at the target; at 8 per second a full fade takes 0.125 seconds.
    m_RunWeight = m_RunWeight < target ? std::min(target, m_RunWeight + step) : std::max(target, m_RunWeight - step);
    if (m_RunWeight > 0.0f) {
        // One cycle holds two steps, as the bob peaks twice per sine wave, hence the half.
        m_StepPhase = std::fmod(m_StepPhase + stepsPerSecond * 0.5f * dt, 1.0f);
    } else {
        m_StepPhase = 0.0f;
    }
}

glm::mat4 Animator::PoseMatrix() const {
    glm::mat4 pose(1.0f);
    const std::string state = CurrentState(0);
    const float time = StateTime(0);
    // Returns early, so wreck, bob and recoil don't add to a fall.
    if (!deathState.empty() && state == deathState) {
        const float fall = std::clamp(time / std::max(fallSeconds, 1e-3f), 0.0f, 1.0f);
        // Eases in and out: a quarter of the time gives about 0.16 of the fall.
        const float eased = fall * fall * (3.0f - 2.0f * fall);
        pose = glm::translate(pose, glm::vec3(0.0f, -sinkDepth * eased, 0.0f));
        // Topples backwards, away from where it faced.
        pose = glm::rotate(pose, -0.5f * kPi * eased, glm::vec3(1.0f, 0.0f, 0.0f));
        return pose;
    }
    if (wreck > 0.0f) {
        const float amount = std::clamp(wreck, 0.0f, 1.0f);
        // Moving to the pivot and back makes the tilt turn about it.
        pose = glm::translate(pose, wreckPivot);
        pose = glm::rotate(pose, glm::radians(wreckTiltDegrees) * amount, glm::vec3(0.0f, 0.0f, 1.0f));
        pose = glm::translate(pose, -wreckPivot);
    }
    if (m_RunWeight > 0.0f) {
        const float wave = std::sin(m_StepPhase * 2.0f * kPi);
        pose = glm::translate(pose, glm::vec3(0.0f, bobHeight * std::abs(wave) * m_RunWeight, 0.0f));
        pose = glm::rotate(pose, glm::radians(4.0f) * wave * m_RunWeight, glm::vec3(0.0f, 0.0f, 1.0f));
    }
    if (!recoilState.empty() && state == recoilState && time < recoilSeconds) {
        // Starts at full kick and fades linearly: halfway through, the default distance of 0.15 is
        // down to 0.075.
        const float kick = 1.0f - time / std::max(recoilSeconds, 1e-3f);
        pose = glm::translate(pose, glm::vec3(0.0f, 0.0f, -recoilDistance * kick));
        pose = glm::rotate(pose, -glm::radians(kRecoilTiltDegrees) * kick, glm::vec3(1.0f, 0.0f, 0.0f));
    }
    return pose;
}

float Animator::Opacity() const {
    if (deathState.empty() || CurrentState(0) != deathState) return 1.0f;
    // Fading waits for the fall to end: with the defaults, opacity is 0.5 at 1.2 seconds and 0
    // from 1.8.
    const float fading = (StateTime(0) - fallSeconds) / std::max(fadeSeconds, 1e-3f);
    return 1.0f - std::clamp(fading, 0.0f, 1.0f);
}

}  // namespace arena
