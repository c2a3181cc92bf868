#include "app/shutdown_signals.h"

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace arena {

namespace {
sigset_t ShutdownSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}
}  // namespace

ShutdownSignals::ShutdownSignals() {
    const sigset_t set = ShutdownSet();
    // Threads started later inherit the mask, so only the descriptor ever sees these signals.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    m_Descriptor = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Without a descriptor the signals keep their default action rather than being lost.
    if (m_Descriptor < 0) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

ShutdownSignals::~ShutdownSignals() {
    if (m_Descriptor < 0) return;
    ::close(m_Descriptor);
    // A signal still pending now takes its default action, which ends the process as asked.
    const sigset_t set = ShutdownSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

std::optional<int> ShutdownSignals::Received() {
    if (m_Descriptor < 0) return std::nullopt;
    signalfd_siginfo info{};
    if (::read(m_Descriptor, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return std::nullopt;
    return static_cast<int>(info.ssi_signo);
}

}  // namespace arena
