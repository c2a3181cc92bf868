/*
 * Opens the program's window together with its OpenGL context and keeps the two as a pair. Open
 * builds them step by step and hands back a Window only when each required step has worked; a
 * failure on the way undoes the earlier steps. The finished object owns both handles and one
 * reference on SDL's video subsystem, which its destructor gives back. The other methods pass
 * through to SDL and read full-screen state from it, so no copy of that state can go stale.
 */
#include "platform/render/window.h"

#include "platform/core/log.h"

namespace arena {

std::unique_ptr<Window> Window::Open(const WindowOptions& options, Log& log) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log.Error(std::string("Cannot start video: ") + SDL_GetError());
        return nullptr;
    }
    // These attributes are requests for the next window and context, so they have to be set before
    // SDL_CreateWindow and SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The world is drawn into buffers of its own; the window only takes the finished picture and
    // the GUI, which test no depth. Without one a CPU renderer copies the picture in faster.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          options.width, options.height, flags);
    if (window == nullptr) {
        log.Error(std::string("Cannot open a window: ") + SDL_GetError());
        // Balances the SDL_InitSubSystem above, since no Window exists yet whose destructor would
        // do it.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        log.Error(std::string("Cannot create an OpenGL 3.3 core context: ") + SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // The swap interval belongs to the current context, so this comes before the vsync calls.
    SDL_GL_MakeCurrent(window, context);
    // Adaptive vsync where the driver has it, plain vsync otherwise.
    if (options.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!options.vsync) SDL_GL_SetSwapInterval(0);
    return std::unique_ptr<Window>(new Window(window, context));
}

Window::~Window() {
    // Tears down in the reverse of the order in Open: the context, its window, then the video
    // subsystem.
    SDL_GL_DeleteContext(m_Context);
    SDL_DestroyWindow(m_Window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::DrawableSize(int& width, int& height) const {
    SDL_GL_GetDrawableSize(m_Window, &width, &height);
}

bool Window::IsFullscreen() const {
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so the non-zero test
    // accepts either kind of full screen.
    return (SDL_GetWindowFlags(m_Window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Window::ToggleFullscreen() {
    SDL_SetWindowFullscreen(m_Window, IsFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::SetFullscreen(bool fullscreen) {
    if (fullscreen != IsFullscreen()) ToggleFullscreen();
}

void Window::SetSize(int width, int height) {
    SDL_SetWindowSize(m_Window, width, height);
}

void Window::Swap() {
    SDL_GL_SwapWindow(m_Window);
}

}  // namespace arena
