#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace arena {

// Bot players started beside a server or host: one copy of this program that plays them all,
// each bot an engine of its own joining over loopback like any client. It ends with this
// object, and with this process should it die first.
class BotClients {
public:
    struct Options {
        int count = 0;
        std::uint16_t port = 0;
        // Each bot gets a subfolder or a suffixed file of these when they are set (bot-1, ...).
        std::string prefsDirectory;
        std::string logFile;
        std::string dataDirectory;
    };

    BotClients() = default;
    BotClients(const BotClients&) = delete;
    BotClients& operator=(const BotClients&) = delete;
    ~BotClients();

    // Returns false (with the reason in errorText) when the bots could not be started.
    bool Start(const Options& options, std::string& errorText);
    void StopAll();
    bool Running() const { return m_Child > 0; }

    // The command line the bots' process runs with.
    static std::vector<std::string> Arguments(const Options& options);

private:
    pid_t m_Child = -1;
};

}  // namespace arena
