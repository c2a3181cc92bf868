#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include <imgui.h>

#include "platform/ui/canvas.h"
#include "platform/ui/ui_fonts.h"

namespace arena {

class Engine;
class Renderer;
class Texture;

// One ImGui context for an engine: its fonts, the canvas of the current frame, and, with a
// window, ImGui's SDL2 and OpenGL3 backends. Without a window it runs ImGui on its own, which
// is how tests drive widgets by feeding ImGui's input directly.
class UiContext {
public:
    // glyphs: the characters beyond ASCII the texts use, which are all the font atlas holds
    // besides ASCII. renderer gives textures their GPU names; window and renderer may be null.
    UiContext(Engine& engine, const std::filesystem::path& fontPath, std::string_view glyphs, Renderer* renderer,
              SDL_Window* window, SDL_GLContext glContext);
    UiContext(const UiContext&) = delete;
    UiContext& operator=(const UiContext&) = delete;
    ~UiContext();

    // The context whose frame is open on this engine, else null: widgets draw only then.
    static UiContext* Active(Engine& engine);

    void ProcessEvent(const SDL_Event& event);
    // Opens the frame and the full-screen canvas the widgets draw into.
    void BeginFrame(int screenWidth, int screenHeight, float deltaSeconds);
    // Draws the GUI pass's record behind the widgets (its front layer over them), closes the
    // frame and, with a window, renders it.
    void EndFrame();

    const Canvas& GetCanvas() const { return m_Canvas; }
    const UiFonts& Fonts() const { return *m_Fonts; }
    ImGuiIO& Io();
    ImTextureID TextureId(const std::shared_ptr<const Texture>& texture);
    // ImGui has the keyboard (a text field is focused).
    bool WantsTextInput() const { return m_WantsTextInput; }
    // A press here belongs to an ImGui widget or an open popup, not to the controls below.
    bool PointerOverWidget() const { return m_PointerOverWidget; }

private:
    struct Slot {
        UiContext* open = nullptr;
    };

    Engine& m_Engine;
    Renderer* m_Renderer;
    bool m_Backends = false;
    ImGuiContext* m_Context = nullptr;
    std::unique_ptr<UiFonts> m_Fonts;
    Canvas m_Canvas{Canvas::kReferenceWidth, Canvas::kReferenceHeight};
    bool m_WantsTextInput = false;
    bool m_PointerOverWidget = false;
};

}  // namespace arena
