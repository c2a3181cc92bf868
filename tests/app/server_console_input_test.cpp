/*
 * Runs the server console on a pipe in place of a terminal and reads its answers back from a
 * temporary file. The tests write bytes into the pipe and call BeforeFrame, which takes in what
 * has arrived, or they hand a command straight to Run and check the lines it returns. No match is
 * running, so the answers come from parsing and checking alone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/server_console.h"
#include "platform/core/log.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

// A console on a pipe, with no session and no match behind it: what it makes of its input.
struct PipedConsole {
    PipedConsole() {
        EXPECT_EQ(::pipe(ends), 0);
        answers = std::tmpfile();
        console = std::make_unique<ServerConsole>(*peer.engine, ends[0], answers, record);
    }
    ~PipedConsole() {
        // The console goes first, while the descriptor and the file it was given are still open.
        console.reset();
        ::close(ends[0]);
        if (ends[1] >= 0) ::close(ends[1]);
        std::fclose(answers);
    }
    void Feed(const std::string& bytes) { ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    void CloseInput() {
        ::close(ends[1]);
        // Marks the write end as closed, so that the destructor does not close the same number
        // again.
        ends[1] = -1;
    }
    // Returns all answers since the start, not just the new ones. Reading to the end leaves the
    // file position there, so later answers are appended.
    std::string Answers() {
        std::fflush(answers);
        std::rewind(answers);
        std::string text;
        for (int c = std::fgetc(answers); c != EOF; c = std::fgetc(answers)) text += static_cast<char>(c);
        return text;
    }

    testing::ManualEngine peer;
    Log record;
    int ends[2] = {-1, -1};
    std::FILE* answers = nullptr;
    std::unique_ptr<ServerConsole> console;
};

TEST(ServerConsole, ReadsWholeLinesWithoutBlockingAndAnswersEachInOneLine) {
    PipedConsole piped;
    piped.console->BeforeFrame();
    EXPECT_EQ(piped.Answers(), "") << "an empty pipe is no command and no wait";
    piped.Feed("  sta");
    piped.console->BeforeFrame();
    EXPECT_EQ(piped.Answers(), "") << "half a line waits for its end";
    // The first bytes complete the waiting "  sta" to "status", with the spaces and the carriage
    // return dropped. The empty line after it gets no answer. The run of x is 522 bytes, ten over
    // the limit, and costs only its own line: the commands behind it are still answered.
    piped.Feed("tus  \r\n\n" + std::string(ServerConsole::kMaxLineBytes + 10, 'x') + "\nlevel 0\nlevel x\nkick\nkick -1\n"
               "say\nstatus now\nwarp 9\n");
    piped.console->BeforeFrame();
    EXPECT_EQ(piped.Answers(),
              "no match is running\n"
              "line too long (at most 512 bytes); ignored\n"
              "level needs a number from 1 to 35\n"
              "level needs a number from 1 to 35\n"
              "kick needs a client id (players lists them)\n"
              "kick needs a client id (players lists them)\n"
              "say needs a text\n"
              "status takes nothing after it\n"
              "unknown command \"warp\"; help lists the commands\n");
    EXPECT_TRUE(piped.console->Reading());
    // Closing the only write end is what lets the read side see the end of the input; an open but
    // empty pipe just has nothing to read yet.
    piped.CloseInput();
    piped.console->BeforeFrame();
    EXPECT_FALSE(piped.console->Reading()) << "the end of the input ends the console";
    EXPECT_FALSE(piped.peer.engine->QuitRequested()) << "and not the server";
}

TEST(ServerConsole, HelpListsEveryCommandAndQuitEndsTheFrameLoop) {
    PipedConsole piped;
    const std::vector<std::string> help = piped.console->Run("help");
    for (const char* command : {"status", "players", "kick N", "level N", "restart", "next", "say TEXT", "quit"}) {
        // Searching backwards from position 0 can match only at the start, so this asks whether a
        // help line begins with the command after two spaces.
        EXPECT_TRUE(std::any_of(help.begin(), help.end(),
                                [command](const std::string& line) { return line.rfind("  " + std::string(command), 0) == 0; }))
            << command;
    }
    // 201 bytes, one over the limit.
    EXPECT_EQ(piped.console->Run("say " + std::string(ServerConsole::kMaxSayBytes + 1, 'a')),
              std::vector<std::string>{"say takes at most 200 bytes"});
    EXPECT_EQ(piped.console->Run("quit"), std::vector<std::string>{"shutting down"});
    EXPECT_TRUE(piped.peer.engine->QuitRequested());
    EXPECT_EQ(piped.peer.engine->ExitCode(), 0);
}

}  // namespace
}  // namespace arena
