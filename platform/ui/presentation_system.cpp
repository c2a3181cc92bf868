/*
 * Runs the outer edge of a frame: events come in through BeforeFrame, Render draws the world and
 * opens a GUI frame, and Present closes that frame and shows the result. Create sets up the
 * window, renderer, UI and gamepad support in that order, or only a NullRenderer for a headless
 * run. Without a window, Render and Present do nothing. Screenshots and captures are requests that
 * wait for the next Present, which also keeps the times behind the mean frame time.
 */
#include "platform/ui/presentation_system.h"

#include <cstdio>
#include <exception>

#include "platform/core/engine.h"
#include "platform/input/input_state.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/null_renderer.h"
#include "platform/render/render_list.h"
#include "platform/render/screen.h"
#include "platform/render/screenshot.h"
#include "platform/ui/canvas.h"
#include "platform/ui/control_router.h"
#include "platform/ui/ui_context.h"

namespace arena {

namespace {

double Milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

std::unique_ptr<PresentationSystem> PresentationSystem::Create(Engine& engine, const PresentationOptions& options) {
    std::unique_ptr<PresentationSystem> system(new PresentationSystem(engine, options));
    if (options.headless) {
        system->m_Renderer = std::make_unique<NullRenderer>();
        return system;
    }
    system->m_Window = Window::Open(options.window, engine.GetLog());
    // Returning null destroys the half-built system, and its destructor releases whatever was
    // already made.
    if (!system->m_Window) return nullptr;
    try {
        system->m_Renderer = std::make_unique<GlRenderer>(engine.GetLog(), options.renderScale);
    } catch (const std::exception& error) {
        engine.GetLog().Error(std::string("Cannot set up the renderer: ") + error.what());
        return nullptr;
    }
    // The UI is given plain pointers to the renderer and the window, so both are created before it
    // and destroyed after it.
    system->m_Ui = std::make_unique<UiContext>(engine, options.fontPath, options.glyphs, system->m_Renderer.get(),
                                                system->m_Window->Handle(), system->m_Window->Context());
    // A missing gamepad subsystem is only logged; the flag makes the destructor shut down just
    // what was started.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        system->m_ControllersStarted = true;
    } else {
        engine.GetLog().Info(std::string("No gamepad support: ") + SDL_GetError());
    }
    return system;
}

PresentationSystem::PresentationSystem(Engine& engine, const PresentationOptions& options)
    : m_Engine(engine), m_Options(options) {}

PresentationSystem::~PresentationSystem() {
    if (m_FramesShown > 0) {
        char line[128];
        std::snprintf(line, sizeof line, "Shown %lld frames, mean frame time %.2f ms", m_FramesShown,
                      MeanFrameMilliseconds());
        m_Engine.GetLog().Info(line);
    }
    // The order matters: the UI uses the renderer and the window, and the renderer's OpenGL
    // objects need the context that the window owns. Resetting an empty pointer does nothing, so a
    // headless or half-built system passes through as well.
    m_Ui.reset();
    m_Renderer.reset();
    m_Window.reset();
    if (m_ControllersStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void PresentationSystem::BeforeFrame() {
    InputState& input = InputState::Of(m_Engine);
    // Also runs headless, so the input state starts a new frame with or without a window.
    input.BeginFrame();
    if (!m_Window) return;

    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        m_Ui->ProcessEvent(event);
        input.HandleEvent(event);
        HandleWindowEvent(event);
    }
    Screen& screen = Screen::Of(m_Engine);
    // Read after the events, so a resize among them already counts when the router places the
    // controls.
    m_Window->DrawableSize(screen.width, screen.height);
    input.SetWindowSize(screen.width, screen.height);
    input.SetKeyboardCaptured(m_Ui->WantsTextInput());
    ControlRouter::Route(m_Engine, input,
                         Canvas(static_cast<float>(screen.width), static_cast<float>(screen.height)),
                         m_Ui->PointerOverWidget());
}

void PresentationSystem::HandleWindowEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        m_Engine.Quit();
    } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        if (event.key.keysym.scancode == SDL_SCANCODE_F11) m_Window->ToggleFullscreen();
        if (event.key.keysym.scancode == SDL_SCANCODE_F12) RequestScreenshot();
    }
}

void PresentationSystem::Render() {
    if (!m_Window) return;
    const Screen& screen = Screen::Of(m_Engine);
    m_Renderer->DrawWorld(RenderList::Gather(m_Engine, screen), screen);
    m_Ui->BeginFrame(screen.width, screen.height, m_Engine.GetTime().deltaTime);
    // Tells Present that a GUI frame is waiting to be ended, so a Present without a Render before
    // it does nothing.
    m_FrameOpen = true;
}

void PresentationSystem::Present() {
    if (!m_Window || !m_FrameOpen) return;
    m_FrameOpen = false;
    m_Ui->EndFrame();

    const Screen& screen = Screen::Of(m_Engine);
    if (m_CaptureWanted || m_ScreenshotPath) {
        // Read before the swap, because the back buffer's contents are undefined afterwards. One
        // read serves both the screenshot and the capture.
        FrameImage image = m_Renderer->ReadFrame(screen);
        if (m_ScreenshotPath) {
            // A path that is set but empty still asks for a screenshot; its file name is then
            // picked by NextPath.
            const std::filesystem::path path = m_ScreenshotPath->empty()
                ? Screenshot::NextPath(Screenshot::DefaultDirectory(m_Options.application), m_Options.application)
                : *m_ScreenshotPath;
            if (Screenshot::WritePng(path, image)) {
                m_Engine.GetLog().Info("Screenshot saved to " + path.string());
            } else {
                m_Engine.GetLog().Error("Cannot write the screenshot " + path.string());
            }
            // Cleared after a failed write too, so the request is not tried again each frame.
            m_ScreenshotPath.reset();
        }
        if (m_CaptureWanted) {
            // The image is moved away here, so this has to follow the screenshot that also uses
            // it.
            m_Capture = std::move(image);
            m_CaptureWanted = false;
        }
    }
    m_Window->Swap();

    const auto now = std::chrono::steady_clock::now();
    if (m_FramesShown == 0) {
        m_FirstShown = now;
        char line[96];
        std::snprintf(line, sizeof line, "First frame shown %.0f ms after the window was asked for",
                      Milliseconds(now - m_Created));
        m_Engine.GetLog().Info(line);
    }
    m_LastShown = now;
    ++m_FramesShown;
}

void PresentationSystem::RequestScreenshot(std::filesystem::path path) {
    m_ScreenshotPath = std::move(path);
}

std::optional<FrameImage> PresentationSystem::TakeCapture() {
    std::optional<FrameImage> capture = std::move(m_Capture);
    // A moved-from optional still counts as holding a value; the reset makes a second call return
    // nothing.
    m_Capture.reset();
    return capture;
}

double PresentationSystem::MeanFrameMilliseconds() const {
    if (m_FramesShown < 2) return 0.0;
    // Frames are counted but gaps are timed: 3 frames spread over 40 ms have 2 gaps, a mean of 20
    // ms.
    return Milliseconds(m_LastShown - m_FirstShown) / static_cast<double>(m_FramesShown - 1);
}

}  // namespace arena
