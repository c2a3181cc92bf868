#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace arena {

// Bot players started beside a server or host: each a copy of this program joining it over
// loopback with --bot. They end with this object, and with this process should it die first.
class BotClients {
public:
    struct Options {
        int count = 0;
        std::uint16_t port = 0;
        // Each bot gets a subfolder or a suffixed file of these when they are set.
        std::string prefsDirectory;
        std::string logFile;
        std::string dataDirectory;
    };

    BotClients() = default;
    BotClients(const BotClients&) = delete;
    BotClients& operator=(const BotClients&) = delete;
    ~BotClients();

    // Returns false (with the reason in errorText) when a bot could not be started; those
    // already started keep running.
    bool Start(const Options& options, std::string& errorText);
    void StopAll();
    std::size_t Count() const { return m_Children.size(); }

    // The command line one bot runs with.
    static std::vector<std::string> Arguments(const Options& options, int index);

private:
    std::vector<pid_t> m_Children;
};

}  // namespace arena
