#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/ui/canvas.h"

namespace arena {

// F3 switches a line of frames per second and round trip to the server in the screen's bottom
// left corner, below the joystick, where no scene puts its heads-up display or menus. It scales
// with the canvas and lives on a persistent object, so it stays across scenes.
class PerformanceOverlay : public Component {
public:
    static constexpr const char* kObjectName = "PerformanceOverlay";
    static constexpr CanvasRect kRect{{0.0f, 1.0f}, {24.0f, -50.0f}, {290.0f, 34.0f}};
    static constexpr float kFontSize = 22.0f;  // reference pixels
    // How long the frame rate is averaged over, in seconds.
    static constexpr double kWindowSeconds = 0.5;

    bool shown = false;

    // What the overlay shows, e.g. "FPS 60  ping 12 ms"; "ping -" when there is no server link.
    std::string Text() const;

    // Where it is drawn on a screen of this size.
    static GuiRect ScreenRect(float screenWidth, float screenHeight);

    void OnFrame() override;
    void OnGuiPass() override;

private:
    double m_WindowStart = -1.0;
    int m_WindowFrames = 0;
    double m_FramesPerSecond = 0.0;
};

}  // namespace arena
