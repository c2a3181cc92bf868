#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace arena {

namespace {

// "WIDTHxHEIGHT" with both sides in a range a screen can have.
bool ParseSize(const std::string& text, int& width, int& height) {
    int w = 0;
    int h = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &end) != 2) return false;
    if (w < 320 || h < 240 || w > 16384 || h > 16384) return false;
    width = w;
    height = h;
    return true;
}

}  // namespace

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
    bool windowed = false;
    auto* fullscreenFlag = app.add_flag("--fullscreen", fullscreen, "Fill the screen (F11 switches while running)");
    app.add_flag("--windowed", windowed, "Run in a window (the default; F11 switches while running)")
        ->excludes(fullscreenFlag);
    app.add_option_function<std::string>(
           "--size",
           [this](const std::string& text) { ParseSize(text, windowWidth, windowHeight); },
           "Window size as WIDTHxHEIGHT, default 1280x720")
        ->check(CLI::Validator(
            [](std::string& text) {
                int width = 0;
                int height = 0;
                return ParseSize(text, width, height) ? std::string() : "expected WIDTHxHEIGHT, e.g. 1600x900";
            },
            "WIDTHxHEIGHT"));
    app.add_flag("--demo-scene", demoScene, "Show the presentation demo scene instead of the game");
    app.add_option("--discovery-port", discoveryPort, "UDP port of LAN server discovery (default 47777)")
        ->check(CLI::Range(1, 65535));
    app.add_option("--discovery-broadcast", discoveryBroadcast,
                   "Where discovery requests go (default $ARENA_DISCOVERY_BROADCAST, else 255.255.255.255)")
        ->check(CLI::ValidIPV4);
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
