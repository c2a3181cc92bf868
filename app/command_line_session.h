#pragma once

#include "app/command_line.h"

namespace arena {

class Engine;

// The network session the command line asks for (--server, --host, --connect), started on the
// network root object once the launch scene has opened the start menu.
class CommandLineSession {
public:
    // Returns false (with the reason in the log) when the session cannot start.
    static bool Start(Engine& engine, const CommandLine& options);
    // A client whose server is gone goes back to the start menu, which says why; one whose join
    // from the menu failed stays on it and is told why there.
    static void ReturnToMenuWhenTheServerIsLost(Engine& engine);
};

}  // namespace arena
