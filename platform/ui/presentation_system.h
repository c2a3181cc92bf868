#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/engine_system.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"

namespace arena {

class Engine;
class UiContext;

struct PresentationOptions {
    // No window, no GL: the loop runs the same and the GUI pass is only recorded.
    bool headless = false;
    WindowOptions window;
    // The world's share of the window's width and height (GlRenderer's range); none: the
    // renderer's default for its device.
    std::optional<float> renderScale;
    std::filesystem::path fontPath;  // empty: UiFonts' default or its variable
    // Every character beyond ASCII the GUI's texts use, as UTF-8: the font atlas holds these
    // and ASCII, and no others. The application collects them from its texts.
    std::string glyphs;
    std::string application = "arena";
};

// The window, the renderer, ImGui and input, as one engine system: BeforeFrame pumps SDL
// events (quit asks the engine to quit, F11 toggles full screen, F12 saves a screenshot),
// Render draws the world and opens the GUI frame in which the components' OnGuiPass run,
// Present closes the GUI frame and shows the image.
class PresentationSystem final : public EngineSystem {
public:
    // Null, with the reason in the log, when a window was wanted but none could be opened.
    static std::unique_ptr<PresentationSystem> Create(Engine& engine, const PresentationOptions& options);

    PresentationSystem(const PresentationSystem&) = delete;
    PresentationSystem& operator=(const PresentationSystem&) = delete;
    ~PresentationSystem() override;

    void BeforeFrame() override;
    void Render() override;
    void Present() override;

    // Null when headless.
    UiContext* Ui() const { return m_Ui.get(); }
    const Window* GetWindow() const { return m_Window.get(); }
    Window* GetWindow() { return m_Window.get(); }
    Renderer& GetRenderer() { return *m_Renderer; }

    // The next shown frame is written to this file (a new file in the screenshot folder when
    // empty) and its path logged.
    void RequestScreenshot(std::filesystem::path path = {});
    // The next shown frame is kept in memory; TakeCapture hands it over once.
    void RequestCapture() { m_CaptureWanted = true; }
    std::optional<FrameImage> TakeCapture();

    long long FramesShown() const { return m_FramesShown; }
    // Mean time between shown frames so far, in milliseconds.
    double MeanFrameMilliseconds() const;

private:
    PresentationSystem(Engine& engine, const PresentationOptions& options);
    void HandleWindowEvent(const SDL_Event& event);

    Engine& m_Engine;
    PresentationOptions m_Options;
    std::unique_ptr<Window> m_Window;
    std::unique_ptr<Renderer> m_Renderer;
    std::unique_ptr<UiContext> m_Ui;
    bool m_ControllersStarted = false;
    bool m_FrameOpen = false;
    bool m_CaptureWanted = false;
    std::optional<std::filesystem::path> m_ScreenshotPath;
    std::optional<FrameImage> m_Capture;
    std::chrono::steady_clock::time_point m_Created = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_FirstShown;
    std::chrono::steady_clock::time_point m_LastShown;
    long long m_FramesShown = 0;
};

}  // namespace arena
