#pragma once

#include <SDL.h>

#include <memory>
#include <string>

namespace arena {

class Log;

struct WindowOptions {
    std::string title = "Arena";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;  // desktop-sized, borderless
    bool vsync = true;
};

// The SDL window with its OpenGL 3.3 core context, made current on creation.
class Window {
public:
    // Null, with the reason in the log, when no window or context can be made.
    static std::unique_ptr<Window> Open(const WindowOptions& options, Log& log);

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    SDL_Window* Handle() const { return m_Window; }
    SDL_GLContext Context() const { return m_Context; }
    // The drawable size in pixels (the window size: high-DPI scaling is not asked for).
    void DrawableSize(int& width, int& height) const;
    bool IsFullscreen() const;
    void ToggleFullscreen();
    void SetFullscreen(bool fullscreen);
    // The windowed size; a full-screen window takes it when it leaves full screen.
    void SetSize(int width, int height);
    void Swap();

private:
    Window(SDL_Window* window, SDL_GLContext context) : m_Window(window), m_Context(context) {}

    SDL_Window* m_Window;
    SDL_GLContext m_Context;
};

}  // namespace arena
