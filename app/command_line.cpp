#include "app/command_line.h"

#include <CLI/CLI.hpp>

namespace arena {

std::optional<int> CommandLine::Parse(int argc, char** argv) {
    CLI::App app{"Arena: a co-operative arena shooter for the local network", "arena"};
    app.set_version_flag("--version", std::string("arena ") + ARENA_VERSION);
    app.add_flag("--headless", headless, "Run without a window or a sound device");
    app.add_option("--quit-after", quitAfterSeconds, "Leave after this many seconds of run time")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--log-file", logFile, "Also write the log to this file");
    app.add_option("--data", dataDirectory, "Read-only data folder (holds TextData/Map.txt)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--prefs", prefsDirectory, "Folder of the saved best score");
    app.add_option("--seed", seed, "Seed of the random numbers, for repeatable runs");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version exit 0; any bad input exits 2, like the launch's other input errors.
        const int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }
    return std::nullopt;
}

}  // namespace arena
