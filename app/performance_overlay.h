#pragma once

#include <string>

#include "platform/core/component.h"

namespace arena {

// F3 switches a line of frames per second and round trip to the server in the screen's top
// left corner. It lives on a persistent object, so it stays across scenes.
class PerformanceOverlay : public Component {
public:
    static constexpr const char* kObjectName = "PerformanceOverlay";
    // How long the frame rate is averaged over, in seconds.
    static constexpr double kWindowSeconds = 0.5;

    bool shown = false;

    // What the overlay shows, e.g. "FPS 60  ping 12 ms"; "ping -" when there is no server link.
    std::string Text() const;

    void OnFrame() override;
    void OnGuiPass() override;

private:
    double m_WindowStart = -1.0;
    int m_WindowFrames = 0;
    double m_FramesPerSecond = 0.0;
};

}  // namespace arena
