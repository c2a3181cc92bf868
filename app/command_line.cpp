/*
 * Turns the program's arguments into the fields of CommandLine, or into an exit code when the
 * launch should stop. Parse first lets CLI11 check and store the options, then fills those not
 * given from the settings file, and only after that applies the rules that join several options,
 * such as a server being headless. That order matters, because the later rules must see the values
 * from the file too. The two text helpers serve both as option checks and as the readers of the
 * accepted text.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/server_config.h"

#include "platform/render/gl_renderer.h"

namespace arena {

namespace {

// "WIDTHxHEIGHT" with both sides in a range a screen can have.
bool ParseSize(const std::string& text, int& width, int& height) {
    int w = 0;
    int h = 0;
    char end = 0;
    // The trailing %c catches leftovers: "1600x900" converts two items and passes, "1600x900p"
    // converts three and "1600" only one, so both are refused.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &end) != 2) return false;
    if (w < 320 || h < 240 || w > 16384 || h > 16384) return false;
    // Written only after every test has passed, so a refused text leaves the caller's size as it
    // was.
    width = w;
    height = h;
    return true;
}

// "ADDRESS" or "ADDRESS:PORT"; the port, when given, must be 1 to 65535.
bool SplitEndpoint(const std::string& text, std::string& address, std::optional<std::uint16_t>& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        address = text;
        // An empty port tells the caller that none was named, so that it can put its own default
        // there.
        port.reset();
        return !address.empty();
    }
    address = text.substr(0, colon);
    const std::string digits = text.substr(colon + 1);
    // Digits only and at most five of them, so std::stoi below can neither throw nor overflow: the
    // largest value it sees is 99999. A five-digit number such as 65536 gets through here and is
    // refused by the range test.
    if (address.empty() || digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int value = std::stoi(digits);
    if (value < 1 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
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
    // Gives the flag somewhere to store its value; whether it was given is asked through app.count
    // further down.
    bool windowed = false;
    auto* fullscreenFlag = app.add_flag("--fullscreen", fullscreen, "Fill the screen (F11 switches while running)");
    app.add_flag("--windowed", windowed, "Run in a window (the default; F11 switches while running)")
        ->excludes(fullscreenFlag);
    // The result of ParseSize can be dropped in this callback, because the check attached below
    // runs first and has already refused a malformed size.
    app.add_option_function<std::string>(
           "--size",
           [this](const std::string& text) { ParseSize(text, windowWidth, windowHeight); },
           "Window size as WIDTHxHEIGHT, default 1280x720")
        ->check(CLI::Validator(
            [](std::string& text) {
                // Scratch values: a validator only judges the text, with an empty string for
                // accepted and a message for refused.
                int width = 0;
                int height = 0;
                return ParseSize(text, width, height) ? std::string() : "expected WIDTHxHEIGHT, e.g. 1600x900";
            },
            "WIDTHxHEIGHT"));
    app.add_option("--render-scale", renderScale, "Draw the 3D scene at this share of the window's width and height")
        ->check(CLI::Range(static_cast<double>(GlRenderer::kMinimumRenderScale),
                           static_cast<double>(GlRenderer::kMaximumRenderScale)));
    app.add_flag("--demo-scene", demoScene, "Show the presentation demo scene instead of the game");
    app.add_option("--screenshot", screenshotFile, "With --quit-after: save the last frame as a PNG here");
    app.add_option("--level", startLevel, "Level to host or serve first (1 to 35)")->check(CLI::Range(1, 35));
    app.add_option("--discovery-port", discoveryPort, "UDP port of LAN server discovery (default 47777)")
        ->check(CLI::Range(1, 65535));
    app.add_option("--discovery-broadcast", discoveryBroadcast,
                   "Where discovery requests go (default $ARENA_DISCOVERY_BROADCAST, else 255.255.255.255)")
        ->check(CLI::ValidIPV4);
    auto* serverFlag = app.add_flag("--server", server, "Run a dedicated server (headless) and start a match");
    auto* hostFlag = app.add_flag("--host", host, "Host a match: server and player at once")->excludes(serverFlag);
    // Kept as text until the end of Parse, because an address without a port takes the value of
    // --port, which the settings file may still change.
    std::string connectText;
    app.add_option("--connect", connectText, "Join the server at ADDR[:PORT] (port default: --port)")
        ->excludes(serverFlag)
        ->excludes(hostFlag)
        ->check(CLI::Validator(
            [](std::string& text) {
                std::string address;
                std::optional<std::uint16_t> port;
                return SplitEndpoint(text, address, port) ? std::string() : "expected ADDR or ADDR:PORT";
            },
            "ADDR[:PORT]"));
    app.add_option("--port", port, "UDP port of the game (default 7777)")->check(CLI::Range(1, 65535));
    app.add_option("--server-name", serverName, "Name this server answers discovery with");
    app.add_option("--name", playerName, "Player name others see (default: the saved one, else Player N)");
    app.add_option("--status-file", statusFile, "Write the game's status as JSON to this file every second");
    app.add_flag("--bot", bot, "A bot plays this client's controls");
    app.add_option("--bots", bots, "With --server or --host: also start this many bot clients")
        ->check(CLI::Range(0, kMostBots));
    app.add_option("--bot-players", botPlayers,
                   "With --connect: join with this many bot players from this one process (headless)")
        ->check(CLI::Range(1, kMostPlayers));
    app.add_option("--max-players", maxPlayers, "The most players a server or host takes (default 16)")
        ->check(CLI::Range(1, kMostPlayers));
    app.add_option("--config", configFile,
                   std::string("JSON file of server settings; options given here win over it. Keys: ") +
                       ServerConfig::KnownKeys());
    app.add_flag("--auto-next", autoNext, "A host goes on by itself a few seconds after a level ends, as a dedicated server always does");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version exit 0; any bad input exits 2, like the launch's other input errors.
        const int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }
    // Read after parsing, since only then is it known which options were given. A file that cannot
    // be loaded stops the launch instead of leaving the defaults in place.
    if (!configFile.empty()) {
        ServerConfig config;
        std::string error;
        if (!ServerConfig::Load(configFile, config, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        // A value from the file is used only if the file has it and the option was not given. With
        // port 8000 in the file, --port 9000 yields 9000, no option yields 8000, and a file
        // without the key keeps the default. The option name must match its registration above, as
        // app.count looks it up by that text.
        const auto take = [&app](const char* option, auto& field, const auto& value) {
            if (value && app.count(option) == 0) field = *value;
        };
        // The list has no entry for --server, --host or --connect, so the kind of session is
        // chosen on the command line alone.
        take("--port", port, config.port);
        take("--discovery-port", discoveryPort, config.discoveryPort);
        take("--discovery-broadcast", discoveryBroadcast, config.discoveryBroadcast);
        take("--server-name", serverName, config.serverName);
        take("--level", startLevel, config.level);
        take("--auto-next", autoNext, config.autoNext);
        take("--max-players", maxPlayers, config.maxPlayers);
        take("--bots", bots, config.bots);
        take("--status-file", statusFile, config.statusFile);
        take("--log-file", logFile, config.logFile);
        take("--data", dataDirectory, config.dataDirectory);
        take("--prefs", prefsDirectory, config.prefsDirectory);
        take("--seed", seed, config.seed);
    }
    if (server) headless = true;
    // Checked on the raw text, because connectAddress is not filled in until the end.
    if (botPlayers > 0) {
        if (connectText.empty()) {
            std::fprintf(stderr, "--bot-players needs --connect\n");
            return 2;
        }
        bot = true;
        headless = true;
    }
    // Counts what was typed, not the resulting values, so asking for the default size still counts
    // as a choice.
    windowChosen = app.count("--size") + app.count("--fullscreen") + app.count("--windowed") > 0;
    // Tested after the merge, so a bot count that came from the settings file also stops a launch
    // that neither serves nor hosts.
    if (bots > 0 && !server && !host) {
        std::fprintf(stderr, "--bots needs --server or --host\n");
        return 2;
    }
    if (!connectText.empty()) {
        std::string address;
        std::optional<std::uint16_t> endpointPort;
        // Cannot fail here, since the option's check has already accepted the same text.
        SplitEndpoint(connectText, address, endpointPort);
        connectAddress = address;
        // A port in the address wins: ADDR:8000 with --port 9000 joins on 8000, while plain ADDR
        // joins on 9000.
        connectPort = endpointPort.value_or(port);
    }
    return std::nullopt;
}

}  // namespace arena
