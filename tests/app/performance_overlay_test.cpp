/*
 * Drives the frame-rate and ping line in an engine whose time the test advances itself. A key
 * press goes into the input state as SDL events, the engine runs, and the GUI pass's commands are
 * searched for a label that starts with "FPS ". The host test reads the overlay's text directly,
 * once a session is running on the same object.
 */
#include "app/performance_overlay.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/input/input_state.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "platform/ui/gui_pass.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

using testing::ManualEngine;

void PressF3(Engine& engine) {
    InputState& input = InputState::Of(engine);
    input.BeginFrame();
    // Down and up arrive within one input frame, so the press has to be noticed even though the
    // key is no longer held when the engine runs.
    for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = SDL_SCANCODE_F3;
        input.HandleEvent(event);
    }
}

// The frame's labels that the overlay drew.
int OverlayLabels(Engine& engine, std::string& text) {
    int count = 0;
    for (const GuiPass::Command& command : GuiPass::Of(engine).Commands()) {
        if (command.kind == GuiPass::Command::Kind::Label && command.text.rfind("FPS ", 0) == 0) {
            text = command.text;
            ++count;
        }
    }
    return count;
}

TEST(PerformanceOverlay, F3SwitchesALineOfFrameRateAndPing) {
    ManualEngine m;
    PerformanceOverlay& overlay = m.engine->CreateObject("Overlay").AddComponent<PerformanceOverlay>();
    m.Run(1.0);
    std::string text;
    EXPECT_EQ(OverlayLabels(*m.engine, text), 0);

    PressF3(*m.engine);
    m.Run(0.02);
    // Starts a fresh input frame before the longer run, so that the one press of F3 switches the
    // line once.
    InputState::Of(*m.engine).BeginFrame();
    m.Run(1.0);
    EXPECT_TRUE(overlay.shown);
    // Frames of 20 ms give 1 / 0.02 = 50 a second; with no network session the ping is a dash.
    ASSERT_EQ(OverlayLabels(*m.engine, text), 1);
    EXPECT_EQ(text, "FPS 50  ping -");

    // Frames of 40 ms are 25 a second.
    m.Run(1.0, 0.04);
    OverlayLabels(*m.engine, text);
    EXPECT_EQ(text, "FPS 25  ping -");

    PressF3(*m.engine);
    m.Run(0.02);
    InputState::Of(*m.engine).BeginFrame();
    m.Run(0.1);
    EXPECT_FALSE(overlay.shown);
    EXPECT_EQ(OverlayLabels(*m.engine, text), 0);
}

TEST(PerformanceOverlay, AHostReadsItsOwnRoundTripAsZero) {
    ManualEngine m;
    SceneObject& root = m.engine->CreateObject("NetworkManager");
    UdpTransport& transport = root.AddComponent<UdpTransport>();
    transport.connectionData.address = "127.0.0.1";
    // Port 0 lets the system choose a free port.
    transport.connectionData.port = 0;
    NetworkRuntime& runtime = root.AddComponent<NetworkRuntime>();
    PerformanceOverlay& overlay = root.AddComponent<PerformanceOverlay>();
    ASSERT_TRUE(runtime.StartHost());
    m.Run(0.6);
    EXPECT_EQ(overlay.Text(), "FPS 50  ping 0 ms");
    runtime.Shutdown();
}

}  // namespace
}  // namespace arena
