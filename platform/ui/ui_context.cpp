/*
 * Runs one ImGui frame around the widgets' drawing and merges the recorded GUI pass into it.
 * BeginFrame opens a borderless full-screen window and publishes this context in a per-engine
 * slot; widgets draw while the slot is set; EndFrame clears it, replays the recorded commands and
 * renders. Each entry point that needs ImGui's global current context selects its own first, so
 * several contexts can exist side by side. Without a window the same frame runs, but no backend is
 * called.
 */
#include "platform/ui/ui_context.h"

#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <cstdio>

#include "platform/core/engine.h"
#include "platform/render/renderer.h"
#include "platform/ui/gui_pass.h"

namespace arena {

namespace {

ImU32 Packed(const glm::vec4& color) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(color.r, color.g, color.b, color.a));
}

// The canvas must act as a bare surface: no background over the world, no moving or scrolling, and
// no rising above other windows when clicked.
constexpr ImGuiWindowFlags kCanvasFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav |
    ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing;

}  // namespace

UiContext::UiContext(Engine& engine, const std::filesystem::path& fontPath, std::string_view glyphs, Renderer* renderer,
                     SDL_Window* window, SDL_GLContext glContext)
    : m_Engine(engine), m_Renderer(renderer) {
    m_Context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_Context);
    ImGuiIO& io = ImGui::GetIO();
    // No imgui.ini: the layout comes from the scenes, not from the last run.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.FrameRounding = 6.0f;
    style.PopupRounding = 6.0f;
    style.WindowBorderSize = 0.0f;

    // The fonts go in before the first frame, because ImGui needs a built atlas by then.
    m_Fonts = std::make_unique<UiFonts>(*io.Fonts, fontPath, glyphs, engine.GetLog());
    io.FontDefault = m_Fonts->Pick(20.0f);
    char line[128];
    std::snprintf(line, sizeof line, "GUI font atlas %dx%d with %d glyphs", m_Fonts->AtlasWidth(), m_Fonts->AtlasHeight(),
                  m_Fonts->GlyphCount());
    engine.GetLog().Info(line);

    if (window != nullptr && glContext != nullptr) {
        ImGui_ImplSDL2_InitForOpenGL(window, glContext);
        ImGui_ImplOpenGL3_Init("#version 330 core");
        // Later calls test this flag before touching a backend, so events, frames and shutdown
        // match what was initialised here.
        m_Backends = true;
    } else {
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Asking for the pixels makes sure the atlas is built when no renderer backend does so;
        // the pixels themselves are not used.
        io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    }
}

UiContext::~UiContext() {
    // The engine may be half torn down by now: nothing here touches its per-engine state.
    ImGui::SetCurrentContext(m_Context);
    if (m_Backends) {
        // The backends keep their data in the context, so they shut down before it is destroyed,
        // in the reverse order of their start.
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext(m_Context);
}

UiContext* UiContext::Active(Engine& engine) {
    return engine.PerEngine<Slot>().open;
}

ImGuiIO& UiContext::Io() {
    ImGui::SetCurrentContext(m_Context);
    return ImGui::GetIO();
}

void UiContext::ProcessEvent(const SDL_Event& event) {
    if (!m_Backends) return;
    ImGui::SetCurrentContext(m_Context);
    ImGui_ImplSDL2_ProcessEvent(&event);
}

ImTextureID UiContext::TextureId(const std::shared_ptr<const Texture>& texture) {
    // With no renderer or no texture, the font atlas's id stands in.
    if (m_Renderer == nullptr || !texture) return ImGui::GetIO().Fonts->TexID;
    return reinterpret_cast<ImTextureID>(m_Renderer->TextureHandle(texture));
}

void UiContext::BeginFrame(int screenWidth, int screenHeight, float deltaSeconds) {
    ImGui::SetCurrentContext(m_Context);
    ImGuiIO& io = ImGui::GetIO();
    if (m_Backends) {
        // The backend frames come first because the SDL2 one writes its own display size and time
        // step, which the lines below replace before ImGui::NewFrame reads them.
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
    }
    // The canvas follows the drawn image, which is what the GUI pass and projections use.
    io.DisplaySize = ImVec2(static_cast<float>(screenWidth), static_cast<float>(screenHeight));
    // ImGui needs a positive step, so a zero or negative one, as on a paused frame, counts as 1/60
    // second.
    io.DeltaTime = deltaSeconds > 0.0f ? deltaSeconds : 1.0f / 60.0f;
    m_Canvas = Canvas(static_cast<float>(screenWidth), static_cast<float>(screenHeight));
    ImGui::NewFrame();

    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // Padding is taken when the window begins, so it is pushed just for that call; widgets inside
    // see the normal style again.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::Begin("##canvas", nullptr, kCanvasFlags);
    ImGui::PopStyleVar();
    m_Engine.PerEngine<Slot>().open = this;
}

void UiContext::EndFrame() {
    ImGui::SetCurrentContext(m_Context);
    // Cleared before the canvas ends, so Active stops offering this context once widgets can no
    // longer draw into it.
    m_Engine.PerEngine<Slot>().open = nullptr;
    ImGui::End();

    ImDrawList* background = ImGui::GetBackgroundDrawList();
    ImDrawList* foreground = ImGui::GetForegroundDrawList();
    // Commands keep their recorded order within a layer, so later ones cover earlier ones. Both
    // lists lie outside the canvas window, one behind it and one in front.
    for (const GuiPass::Command& command : GuiPass::Of(m_Engine).Commands()) {
        ImDrawList* list = command.layer == GuiPass::Layer::Front ? foreground : background;
        const ImVec2 low(command.rect.x, command.rect.y);
        const ImVec2 high(command.rect.x + command.rect.width, command.rect.y + command.rect.height);
        if (command.kind == GuiPass::Command::Kind::Label) {
            ImFont* font = m_Fonts->Pick(command.fontSize);
            const ImVec4 clip(low.x, low.y, high.x, high.y);
            // The end pointer gives the exact length, a wrap width of 0 keeps the text from
            // wrapping, and the clip cuts it at the command's rectangle.
            list->AddText(font, command.fontSize, low, Packed(command.color), command.text.c_str(),
                          command.text.c_str() + command.text.size(), 0.0f, &clip);
        } else if (command.texture) {
            list->AddImage(TextureId(command.texture), low, high, ImVec2(0, 0), ImVec2(1, 1), Packed(command.color));
        } else {
            list->AddRectFilled(low, high, Packed(command.color));
        }
    }

    // Both answers are stored here and stay readable until the next EndFrame, so input handled
    // between frames sees the state of the last one.
    m_WantsTextInput = ImGui::GetIO().WantTextInput;
    // Not "any item active": a press on the empty canvas makes the canvas itself active.
    m_PointerOverWidget = ImGui::IsAnyItemHovered() || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    ImGui::Render();
    if (m_Backends) ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace arena
