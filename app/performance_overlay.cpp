/*
 * Counts frames over short time windows and draws the resulting rate next to the round trip to the
 * server. OnFrame handles the toggle key and keeps measuring while the overlay is hidden, so a
 * figure is ready when it is shown. OnGuiPass does the drawing, taking its words from Text and its
 * place from ScreenRect.
 */
#include "app/performance_overlay.h"

#include <cmath>
#include <cstdio>

#include <SDL.h>

#include "platform/core/engine.h"
#include "platform/input/input_state.h"
#include "platform/net/network_runtime.h"
#include "platform/ui/gui_pass.h"

namespace arena {

std::string PerformanceOverlay::Text() const {
    Engine& engine = GetEngine();
    char ping[32] = "ping -";
    if (const NetworkRuntime* runtime = NetworkRuntime::Current(engine)) {
        // A server has no server to measure against; its own client's round trip reads 0.
        if (const auto milliseconds = runtime->RoundTripMs(runtime->LocalClientId()); milliseconds && runtime->IsClient()) {
            std::snprintf(ping, sizeof ping, "ping %u ms", *milliseconds);
        }
    }
    char line[64];
    std::snprintf(line, sizeof line, "FPS %.0f  %s", std::round(m_FramesPerSecond), ping);
    return line;
}

void PerformanceOverlay::OnFrame() {
    Engine& engine = GetEngine();
    for (const ButtonEdge& edge : InputState::Of(engine).ButtonEdges()) {
        if (edge.source == ButtonEdge::Source::Key && edge.code == SDL_SCANCODE_F3 && edge.down) shown = !shown;
    }
    const double now = engine.GetTime().time;
    // A negative start means no window is open yet. The first frame only sets the start, since
    // counting it would add a frame without any elapsed time.
    if (m_WindowStart < 0.0) {
        m_WindowStart = now;
        return;
    }
    ++m_WindowFrames;
    if (now - m_WindowStart >= kWindowSeconds) {
        // Divides by the time that really passed, which overshoots the window a little: 31 frames
        // in 0.517 s give 60.
        m_FramesPerSecond = m_WindowFrames / (now - m_WindowStart);
        m_WindowStart = now;
        m_WindowFrames = 0;
    }
}

GuiRect PerformanceOverlay::ScreenRect(float screenWidth, float screenHeight) {
    return Canvas(screenWidth, screenHeight).ToScreen(kRect);
}

void PerformanceOverlay::OnGuiPass() {
    if (!shown) return;
    GuiPass& pass = GuiPass::Of(GetEngine());
    const GuiRect rect = ScreenRect(pass.ScreenWidth(), pass.ScreenHeight());
    const float scale = Canvas(pass.ScreenWidth(), pass.ScreenHeight()).Scale();
    const float fontSize = kFontSize * scale;
    const float inset = 8.0f * scale;
    // In front: the start menu's backdrop and any panel are widgets, drawn over the pass.
    pass.SetLayer(GuiPass::Layer::Front);
    pass.SetColor({0.0f, 0.0f, 0.0f, 0.55f});
    pass.DrawTexture(rect, nullptr);
    pass.SetColor({1.0f, 1.0f, 1.0f, 1.0f});
    // Centres the line in the box: at scale 1 it leaves (34 - 22) / 2 = 6 pixels above the text.
    pass.Label({rect.x + inset, rect.y + 0.5f * (rect.height - fontSize), rect.width - 2.0f * inset, fontSize}, Text(),
               {fontSize, {0.6f, 1.0f, 0.6f, 1.0f}});
    // The pass belongs to the engine, so a layer left at Front would carry over to whatever draws
    // next.
    pass.SetLayer(GuiPass::Layer::Behind);
}

}  // namespace arena
