#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace arena {

// What the player or server operator asked for on the command line.
struct CommandLine {
    static constexpr int kMostPlayers = 64;
    static constexpr int kMostBots = 16;

    bool headless = false;
    std::optional<double> quitAfterSeconds;
    std::string logFile;
    std::string dataDirectory;
    std::string prefsDirectory;
    std::optional<std::uint32_t> seed;
    bool fullscreen = false;
    int windowWidth = 1280;
    int windowHeight = 720;
    // --size, --fullscreen or --windowed was given: it wins over the saved window settings.
    bool windowChosen = false;
    // For this run, over the saved setting and the renderer's default.
    std::optional<double> renderScale;
    bool demoScene = false;
    std::string screenshotFile;
    std::optional<std::int32_t> startLevel;
    std::optional<std::uint16_t> discoveryPort;
    std::optional<std::string> discoveryBroadcast;
    // Network session: a dedicated server (always headless), a host, or a client of an address.
    bool server = false;
    bool host = false;
    std::optional<std::string> connectAddress;
    std::uint16_t connectPort = 7777;
    std::uint16_t port = 7777;
    std::optional<std::string> serverName;
    // The player's name for this run, over the saved one.
    std::optional<std::string> playerName;
    std::string statusFile;
    // This client's controls are played by a bot; a server or host starts this many bot clients.
    bool bot = false;
    int bots = 0;
    // With --connect: this process plays that many bots, each an engine of its own joining
    // over the network like any client (0: the one player of --bot or of a person).
    int botPlayers = 0;
    // A host goes on by itself a few seconds after a level ends, as a dedicated server always does.
    bool autoNext = false;
    // The most players a server or host takes, its own player included on a host.
    int maxPlayers = 16;
    // The JSON settings file the options above were completed from.
    std::string configFile;

    // Returns the exit code when the program should stop at once (help, version, bad input).
    std::optional<int> Parse(int argc, char** argv);
};

}  // namespace arena
