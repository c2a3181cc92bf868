/*
 * Times audio start-up at two depths, the sound library alone and then a fresh engine with its
 * audio system. Both build their objects inside the timed loop, so tearing them down at the end of
 * each pass is timed as well.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "platform/audio/audio_system.h"
#include "platform/audio/sound_library.h"
#include "platform/core/engine.h"

namespace arena {
namespace {

// Start-up cost of making every clip.
void BM_SynthesiseSoundLibrary(benchmark::State& state) {
    for (auto _ : state) {
        SoundLibrary library;
        benchmark::DoNotOptimize(library.fire->Samples().data());
    }
}
BENCHMARK(BM_SynthesiseSoundLibrary)->Unit(benchmark::kMillisecond);

// Start-up of the whole audio system: synthesis, device open and clip upload.
void BM_AudioSystemStartUp(benchmark::State& state) {
    const auto output = state.range(0) == 0 ? AudioSystem::Output::Silent : AudioSystem::Output::Device;
    for (auto _ : state) {
        EngineConfig config;
        config.prefsDirectory = std::filesystem::temp_directory_path() / "arena-bench-prefs";
        Engine engine(std::move(config));
        engine.AddSystem(std::make_unique<AudioSystem>(engine, output));
        benchmark::DoNotOptimize(engine.GetSystem<AudioSystem>());
    }
}
// Argument 0 selects silent output and 1 the real device, so the gap between the two rows is what
// the device adds.
BENCHMARK(BM_AudioSystemStartUp)->Arg(0)->Arg(1)->ArgName("device")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace arena
