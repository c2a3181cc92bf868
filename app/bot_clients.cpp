#include "app/bot_clients.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>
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

std::vector<std::string> BotClients::Arguments(const Options& options) {
    std::vector<std::string> arguments{"arena", "--connect", "127.0.0.1:" + std::to_string(options.port), "--bot",
                                       "--bot-players", std::to_string(options.count)};
    if (!options.prefsDirectory.empty()) arguments.insert(arguments.end(), {"--prefs", options.prefsDirectory});
    if (!options.logFile.empty()) arguments.insert(arguments.end(), {"--log-file", options.logFile});
    if (!options.dataDirectory.empty()) arguments.insert(arguments.end(), {"--data", options.dataDirectory});
    return arguments;
}

bool BotClients::Start(const Options& options, std::string& errorText) {
    if (options.count <= 0 || Running()) return true;
    const std::vector<std::string> arguments = Arguments(options);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The program's own path rather than /proc/self/exe, so the process list names the game.
    std::error_code failed;
    std::string program = std::filesystem::read_symlink("/proc/self/exe", failed).string();
    // Replaced on disk since it started: the running copy is still there.
    if (failed || !std::filesystem::exists(program, failed)) program = "/proc/self/exe";
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        errorText = std::string("cannot start the bots: ") + std::strerror(errno);
        return false;
    }
    if (child == 0) {
        // Ends with the parent however it goes; if it is gone already, end now.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
        // The parent may hold these for its own signal handling; the bots set up their own.
        sigset_t shutdown;
        sigemptyset(&shutdown);
        sigaddset(&shutdown, SIGTERM);
        sigaddset(&shutdown, SIGINT);
        ::sigprocmask(SIG_UNBLOCK, &shutdown, nullptr);
        // The bots' own log goes to their log files; the console stays the parent's.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        // Nothing else of the parent's: a bot holding the server's sockets would keep the game
        // port taken after the server stops, and the next match could not listen.
        ::close_range(STDERR_FILENO + 1, ~0U, 0);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    m_Child = child;
    return true;
}

void BotClients::StopAll() {
    if (!Running()) return;
    ::kill(m_Child, SIGTERM);
    // The bots leave cleanly at once; a process that has not after a few seconds is killed.
    const auto deadline = std::chrono::steady_clock::now() + kStopSeconds;
    while (::waitpid(m_Child, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_Child, SIGKILL);
            ::waitpid(m_Child, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_Child = -1;
}

}  // namespace arena
