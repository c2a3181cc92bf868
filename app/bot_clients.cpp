#include "app/bot_clients.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace arena {

namespace {
constexpr std::chrono::seconds kStopSeconds{3};
}  // namespace

BotClients::~BotClients() { StopAll(); }

std::vector<std::string> BotClients::Arguments(const Options& options, int index) {
    const std::string name = "bot-" + std::to_string(index + 1);
    std::vector<std::string> arguments{"arena", "--headless", "--connect",
                                       "127.0.0.1:" + std::to_string(options.port), "--bot"};
    if (!options.prefsDirectory.empty()) {
        arguments.insert(arguments.end(), {"--prefs", options.prefsDirectory + "/" + name});
    }
    if (!options.logFile.empty()) arguments.insert(arguments.end(), {"--log-file", options.logFile + "." + name});
    if (!options.dataDirectory.empty()) arguments.insert(arguments.end(), {"--data", options.dataDirectory});
    return arguments;
}

bool BotClients::Start(const Options& options, std::string& errorText) {
    const pid_t parent = ::getpid();
    for (int index = 0; index < options.count; ++index) {
        const std::vector<std::string> arguments = Arguments(options, index);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child < 0) {
            errorText = std::string("cannot start a bot: ") + std::strerror(errno);
            return false;
        }
        if (child == 0) {
            // Ends with the parent however it goes; if it is gone already, end now.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(1);
            // The parent may hold these for its own signal handling; the bot sets up its own.
            sigset_t shutdown;
            sigemptyset(&shutdown);
            sigaddset(&shutdown, SIGTERM);
            sigaddset(&shutdown, SIGINT);
            ::sigprocmask(SIG_UNBLOCK, &shutdown, nullptr);
            // The bots' own log goes to their log file; the console stays the parent's.
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, STDIN_FILENO);
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
            }
            // Nothing else of the parent's: a bot holding the server's sockets would keep the
            // game port taken after the server stops, and the next match could not listen.
            ::close_range(STDERR_FILENO + 1, ~0U, 0);
            ::execv("/proc/self/exe", argv.data());
            ::_exit(127);
        }
        m_Children.push_back(child);
    }
    return true;
}

void BotClients::StopAll() {
    for (const pid_t child : m_Children) ::kill(child, SIGTERM);
    // A bot leaves cleanly at once; one that has not after a few seconds is killed.
    const auto deadline = std::chrono::steady_clock::now() + kStopSeconds;
    for (const pid_t child : m_Children) {
        while (::waitpid(child, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    m_Children.clear();
}

}  // namespace arena
