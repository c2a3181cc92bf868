#pragma once

#include <memory>

#include <imgui.h>

#include "platform/core/engine.h"
#include "platform/core/engine_system.h"
#include "platform/input/input_state.h"
#include "platform/ui/canvas.h"
#include "platform/ui/control_router.h"
#include "platform/ui/ui_context.h"
#include "tests/platform/core/manual_engine.h"

namespace arena::testing {

// An engine whose frames open and close a real ImGui frame without a window, so tests can
// press, type and read widgets through ImGui's input the way a player would.
struct WindowlessUi {
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    struct FrameSystem final : EngineSystem {
        UiContext* ui = nullptr;
        Engine* engine = nullptr;
        void BeforeFrame() override {
            InputState& input = InputState::Of(*engine);
            ControlRouter::Route(*engine, input, Canvas(kWidth, kHeight), ui->PointerOverWidget());
        }
        void Render() override {
            ui->BeginFrame(kWidth, kHeight, 1.0f / 50.0f);
        }
        void Present() override {
            ui->EndFrame();
            // Events fed in by the test count for one frame, as the real pump's do.
            InputState::Of(*engine).BeginFrame();
        }
    };

    WindowlessUi() {
        ui = std::make_unique<UiContext>(*world.engine, std::filesystem::path(), std::string_view(), nullptr, nullptr, nullptr);
        auto system = std::make_unique<FrameSystem>();
        system->ui = ui.get();
        system->engine = world.engine.get();
        world.engine->AddSystem(std::move(system));
    }
    ~WindowlessUi() {
        // The system points at the context; the engine (and the system) must go first.
        world.engine.reset();
    }

    Engine& engine() { return *world.engine; }
    ImGuiIO& io() { return ui->Io(); }
    void Frame() { world.Step(0.02); }
    void MoveMouse(ImVec2 position) {
        io().MousePos = position;
        Frame();
    }
    // Press and release over a point, a frame each, as ImGui needs to see a click.
    void Click(ImVec2 position) {
        MoveMouse(position);
        io().MouseDown[0] = true;
        Frame();
        io().MouseDown[0] = false;
        Frame();
    }

    ManualEngine world;
    std::unique_ptr<UiContext> ui;
};

}  // namespace arena::testing
