#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/core/capture_log_sink.h"
#include "platform/core/engine.h"
#include "platform/core/manual_clock.h"

namespace arena::testing {

// An engine on a manual clock with its log captured and its store in a fresh folder.
struct ManualEngine {
    // configure, when given, changes the settings last (an engine without presentation).
    explicit ManualEngine(std::filesystem::path dataRoot = {},
                          const std::function<void(EngineConfig&)>& configure = {}) {
        EngineConfig config;
        auto manual = std::make_unique<ManualClock>();
        clock = manual.get();
        config.clock = std::move(manual);
        config.seed = 1234;
        config.dataRoot = std::move(dataRoot);
        prefs = std::filesystem::temp_directory_path() /
                ("arena-test-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter()));
        config.prefsDirectory = prefs;
        if (configure) configure(config);
        engine = std::make_unique<Engine>(std::move(config));
        log = std::make_shared<CaptureLogSink>();
        engine->GetLog().AddSink(log);
    }
    ~ManualEngine() {
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(prefs, ignored);
    }

    // Advances the clock by one frame and runs it.
    void Step(double seconds = 0.02) {
        clock->AdvanceSeconds(seconds);
        engine->Tick();
    }
    void Run(double seconds, double frame = 0.02) {
        for (double t = 0.0; t < seconds - 1e-9; t += frame) Step(frame);
    }

    static void WithoutPresentation(EngineConfig& config) { config.presentation = false; }

    static int& Counter() {
        static int counter = 0;
        return counter;
    }

    ManualClock* clock = nullptr;
    std::filesystem::path prefs;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<CaptureLogSink> log;
};

}  // namespace arena::testing
