#pragma once

namespace arena {

// What the frame loop tells components about time. During a fixed step deltaTime equals
// fixedDeltaTime.
struct FrameTime {
    float deltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    double time = 0.0;       // game time since start, advanced by each frame's delta
    double fixedTime = 0.0;  // time of the last fixed step
    long long frameCount = 0;
    bool inFixedStep = false;
    // The share of a fixed step that has passed since the last one, in [0, 1): what moves in
    // fixed steps is drawn that far between its last two poses.
    float fixedStepFraction = 0.0f;
};

}  // namespace arena
