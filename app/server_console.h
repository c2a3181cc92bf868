#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/engine_system.h"

namespace arena {

class Engine;
class Log;

// The operator's console of a dedicated server: one command per line on a descriptor (its
// standard input), read without ever blocking the frame loop, each answered in a line or a
// short block on a stream and in a log. The end of the input ends the console, not the server.
class ServerConsole : public EngineSystem {
public:
    // A longer line is refused whole rather than cut into commands.
    static constexpr std::size_t kMaxLineBytes = 512;
    // The most bytes of a message that every player is shown.
    static constexpr std::size_t kMaxSayBytes = 200;

    ServerConsole(Engine& engine, int input, std::FILE* answers, Log& record)
        : m_Engine(engine), m_Input(input), m_Answers(answers), m_Record(record) {}

    // A terminal or a pipe: what an operator types or a script feeds.
    static bool Suits(int descriptor);

    // Reads what has come and runs every whole line.
    void BeforeFrame() override;

    // Runs one command line and returns its answer, one entry per line.
    std::vector<std::string> Run(const std::string& line);

    // False once the input has ended or failed.
    bool Reading() const { return m_Input >= 0; }

private:
    void Answer(const std::vector<std::string>& lines);
    std::vector<std::string> Status() const;
    std::vector<std::string> Players() const;
    std::vector<std::string> Kick(const std::string& argument);
    std::vector<std::string> Level(const std::string& argument);
    std::vector<std::string> Restart();
    std::vector<std::string> Next();
    std::vector<std::string> Say(const std::string& text);
    std::vector<std::string> Quit();

    Engine& m_Engine;
    int m_Input;
    std::FILE* m_Answers;
    Log& m_Record;
    std::string m_Pending;
    // Skipping the rest of a line that was too long.
    bool m_Discarding = false;
};

}  // namespace arena
