#pragma once

#include <optional>

namespace arena {

// Turns SIGTERM and SIGINT into something the frame loop polls, so a running game can end
// its session and exit normally instead of dying mid-frame. Create it before any thread starts:
// the signals are blocked for the process and read from a descriptor.
class ShutdownSignals {
public:
    ShutdownSignals();
    ~ShutdownSignals();
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

    // The signal that arrived since the last call, if any; never blocks.
    std::optional<int> Received();

private:
    int m_Descriptor = -1;
};

}  // namespace arena
