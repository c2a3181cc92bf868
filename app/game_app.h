#pragma once

#include <memory>

#include "app/command_line.h"
#include "platform/core/engine_config.h"
#include "platform/core/log.h"

namespace arena {

class Engine;

// Builds the engine the command line asks for and runs its frame loop.
class GameApp {
public:
    explicit GameApp(CommandLine options);
    ~GameApp();

    // Returns the process exit code.
    int Run();

    // The engine's settings for these options, on the real clock.
    static EngineConfig EngineSettings(const CommandLine& options);

private:
    CommandLine m_Options;
    // The console's answers go to stdout already; this log carries them to the log file too.
    Log m_ConsoleRecord;
    std::unique_ptr<Engine> m_Engine;
};

}  // namespace arena
