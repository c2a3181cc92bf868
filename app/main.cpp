/*
 * Parses the command line, then runs the game unless parsing yields an exit code.
 */
#include "app/command_line.h"
#include "app/game_app.h"

int main(int argc, char** argv) {
    arena::CommandLine options;
    if (const auto exitCode = options.Parse(argc, argv)) return *exitCode;
    arena::GameApp app(std::move(options));
    return app.Run();
}
