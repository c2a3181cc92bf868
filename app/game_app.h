#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/command_line.h"
#include "platform/core/engine_config.h"
#include "platform/core/log.h"

namespace arena {

// Builds the engines the command line asks for and runs their frame loop: one engine, or one
// per bot player when a single process plays several bots.
class GameApp {
public:
    explicit GameApp(CommandLine options);
    ~GameApp();

    // Returns the process exit code.
    int Run();

    // The engine's settings for these options, on the real clock.
    static EngineConfig EngineSettings(const CommandLine& options);
    // The options of each engine this process runs: each bot player of --bot-players gets its
    // own preferences folder and log file.
    static std::vector<CommandLine> EngineOptions(const CommandLine& options);

private:
    struct Instance;
    // Returns the exit code when the engine could not be built.
    std::optional<int> Build(Instance& instance);
    // After the engine's first frame, in which the launch scene has opened the start menu.
    bool StartSession(Instance& instance);

    CommandLine m_Options;
    // The console's answers go to stdout already; this log carries them to the log file too.
    Log m_ConsoleRecord;
    std::vector<std::unique_ptr<Instance>> m_Instances;
};

}  // namespace arena
