#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace arena {

// What the player or server operator asked for on the command line.
struct CommandLine {
    bool headless = false;
    std::optional<double> quitAfterSeconds;
    std::string logFile;
    std::string dataDirectory;
    std::string prefsDirectory;
    std::optional<std::uint32_t> seed;
    bool fullscreen = false;
    int windowWidth = 1280;
    int windowHeight = 720;
    bool demoScene = false;
    std::optional<std::uint16_t> discoveryPort;
    std::optional<std::string> discoveryBroadcast;

    // Returns the exit code when the program should stop at once (help, version, bad input).
    std::optional<int> Parse(int argc, char** argv);
};

}  // namespace arena
