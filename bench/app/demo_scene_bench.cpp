// Frame cost of the demo scene and the start-up cost of the GUI font. The frame benchmark
// needs an X display: run it as `xvfb-run -a -s "-screen 0 1600x900x24" arena_platform_ui_bench`
// to measure Mesa's software renderer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "platform/core/engine.h"
#include "platform/core/manual_clock.h"
#include "platform/core/log.h"
#include "platform/render/render_list.h"
#include "platform/render/screen.h"
#include "app/demo_scene.h"
#include "app/game_glyphs.h"
#include "platform/ui/presentation_system.h"
#include "platform/ui/ui_fonts.h"

namespace arena {
namespace {

// Hands out a plain pointer to the clock before ownership moves into the engine, so the caller can
// advance time but must not use the pointer after the engine is gone. Preferences go to a
// temporary directory, apart from the user's own.
std::unique_ptr<Engine> DemoEngine(ManualClock*& clock) {
    EngineConfig config;
    auto manual = std::make_unique<ManualClock>();
    clock = manual.get();
    config.clock = std::move(manual);
    config.prefsDirectory = std::filesystem::temp_directory_path() / "arena-bench-prefs";
    return std::make_unique<Engine>(std::move(config));
}

void DemoSceneFrame(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    ManualClock* clock = nullptr;
    auto engine = DemoEngine(clock);
    PresentationOptions options;
    options.window.width = static_cast<int>(state.range(0));
    options.window.height = static_cast<int>(state.range(1));
    // With vsync on, the loop would measure the display's refresh interval instead of the frame's
    // cost.
    options.window.vsync = false;
    options.glyphs = GameGlyphs();
    auto presentation = PresentationSystem::Create(*engine, options);
    if (!presentation) {
        state.SkipWithError("no window or OpenGL 3.3 context");
        return;
    }
    engine->AddSystem(std::move(presentation));
    engine->GetScenes().Register(DemoScene::kName, -1, DemoScene::Build);
    engine->GetScenes().LoadScene(DemoScene::kName);
    for (auto _ : state) {
        // Game time moves by a fixed sixtieth of a second per iteration, however long the frame
        // really took, so runs step through the scene alike.
        clock->AdvanceSeconds(1.0 / 60.0);
        engine->Tick();
    }
}
// Wall time is used because CPU time would miss work done outside the benchmark's own thread.
BENCHMARK(DemoSceneFrame)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

// Adds no presentation system, so it opens no window. The clock stands still inside the loop, and
// each iteration gathers from the same scene state.
void DemoSceneGather(benchmark::State& state) {
    ManualClock* clock = nullptr;
    auto engine = DemoEngine(clock);
    engine->GetScenes().Register(DemoScene::kName, -1, DemoScene::Build);
    engine->GetScenes().LoadScene(DemoScene::kName);
    clock->AdvanceSeconds(0.02);
    engine->Tick();
    for (auto _ : state) benchmark::DoNotOptimize(RenderList::Gather(*engine, Screen{}));
}
BENCHMARK(DemoSceneGather)->Unit(benchmark::kMicrosecond);

void FontAtlasBuild(benchmark::State& state) {
    Log log;
    int width = 0;
    int height = 0;
    for (auto _ : state) {
        // A fresh atlas per iteration, so each one pays the full cost of building.
        ImFontAtlas atlas;
        const UiFonts fonts(atlas, {}, GameGlyphs(), log);
        width = fonts.AtlasWidth();
        height = fonts.AtlasHeight();
    }
    // The cast comes before the product, so it is computed in double and cannot overflow int.
    state.counters["atlas_pixels"] = static_cast<double>(width) * height;
}
BENCHMARK(FontAtlasBuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace arena
