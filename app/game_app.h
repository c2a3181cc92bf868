#pragma once

#include <memory>

#include "app/command_line.h"
#include "platform/core/engine_config.h"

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
    std::unique_ptr<Engine> m_Engine;
};

}  // namespace arena
