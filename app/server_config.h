#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace arena {

// A server's settings as an operator keeps them in a JSON file (--config); each is optional,
// and an option given on the command line wins over it.
struct ServerConfig {
    std::optional<std::uint16_t> port;
    std::optional<std::uint16_t> discoveryPort;
    std::optional<std::string> discoveryBroadcast;
    std::optional<std::string> serverName;
    std::optional<std::int32_t> level;
    std::optional<bool> autoNext;
    std::optional<int> maxPlayers;
    std::optional<int> bots;
    std::optional<std::string> statusFile;
    std::optional<std::string> logFile;
    std::optional<std::string> dataDirectory;
    std::optional<std::string> prefsDirectory;
    std::optional<std::uint32_t> seed;

    // The keys a file may hold, in the order help and errors list them.
    static const char* KnownKeys();

    // Reads the file into out. A missing, unreadable or invalid file, an unknown key or a value
    // of the wrong kind or out of range gives false with one line naming the file (and the key).
    static bool Load(const std::string& path, ServerConfig& out, std::string& error);
};

}  // namespace arena
