#pragma once

#include <map>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/core/component.h"
#include "platform/core/event.h"

namespace arena {

// Bool parameters and states played from their start, driving a procedural pose of the
// object's drawn shapes (the object's own transform, and so physics, is left alone):
// a walking bob while the run parameter is true, a recoil when the recoil state is played,
// and a fall followed by a fade when the death state is played.
class Animator : public Component {
public:
    // Which parameter and states the pose reacts to.
    std::string runParameter = "isRun";
    std::string recoilState = "fire";
    std::string deathState = "die";

    float bobHeight = 0.08f;
    float stepsPerSecond = 4.0f;
    float recoilDistance = 0.15f;
    float recoilSeconds = 0.25f;
    float fallSeconds = 0.6f;
    float sinkDepth = 0.3f;
    float fadeSeconds = 1.2f;
    // 0 to 1: how far the drawn shapes lie tipped over, as a wreck does: turned about the
    // object's forward axis through wreckPivot (in the object's space), lifting its right side.
    float wreck = 0.0f;
    float wreckTiltDegrees = 20.0f;
    glm::vec3 wreckPivot{-0.55f, 0.0f, 0.0f};

    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    const std::map<std::string, bool>& Bools() const { return m_Bools; }

    // Starts the named state on the layer from its beginning, also when it is already playing.
    void Play(const std::string& state, int layer = 0);
    // The empty name once a state has run out.
    std::string CurrentState(int layer = 0) const;
    float StateTime(int layer = 0) const;

    // The pose relative to the object, and how opaque its shapes are (0..1).
    glm::mat4 PoseMatrix() const;
    float Opacity() const;

    // For replication of animation state to other peers.
    Event<const std::string&, bool> boolChanged;
    Event<const std::string&, int> statePlayed;

    // The walking bob only shows, so it follows the frames that are drawn; a state's time is
    // told from the game time it started at, on every engine.
    void OnPresent() override;

private:
    struct Playing {
        std::string state;
        double startedAt = 0.0;
    };
    // The layer's state, unless it has run out.
    const Playing* Current(int layer) const;

    std::map<std::string, bool> m_Bools;
    std::map<int, Playing> m_Layers;
    float m_StepPhase = 0.0f;
    float m_RunWeight = 0.0f;
};

}  // namespace arena
