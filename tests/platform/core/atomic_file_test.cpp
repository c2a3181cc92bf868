/*
 * Exercises atomic file writes and read-modify-write updates from several processes at once.
 * InProcesses forks the writers and gathers their exit codes, and the parent then inspects what is
 * left in a folder of the test's own. Separate processes share no memory, so locks inside one
 * process could not make these tests pass.
 */
#include "platform/core/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace arena {
namespace {

std::filesystem::path FreshFolder() {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("arena-atomic-" + std::to_string(::getpid()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier process with the same id may have left a folder of this name.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs body in count child processes at once; true when every one exited with 0.
template <class Body>
bool InProcesses(int count, const Body& body) {
    std::vector<pid_t> children;
    for (int index = 0; index < count; ++index) {
        const pid_t child = ::fork();
        if (child < 0) return false;
        // _exit ends the child here, so it neither forks further children nor runs the parent's
        // test teardown and buffered output.
        if (child == 0) ::_exit(body(index) ? 0 : 1);
        children.push_back(child);
    }
    bool allWell = true;
    for (const pid_t child : children) {
        int status = 0;
        // allWell stands last so that waitpid still runs for the remaining children after one has
        // failed.
        allWell = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && allWell;
    }
    return allWell;
}

TEST(AtomicFile, ProcessesWritingOneFileAtOnceNeverMeetInATemporaryFile) {
    const auto folder = FreshFolder();
    const auto path = folder / "shared.txt";
    // One repeated letter per process, 'a' for 0 to 'd' for 3, makes a mix of two writes or a cut
    // one visible.
    const auto content = [](int process) { return std::string(4000, static_cast<char>('a' + process)) + "\n"; };
    EXPECT_TRUE(InProcesses(4, [&](int process) {
        for (int write = 0; write < 100; ++write) {
            // The result is true on an error.
            if (AtomicFile::Write(path, content(process))) return false;
        }
        return true;
    })) << "a write failed";
    const std::string last = Read(path);
    EXPECT_TRUE(last == content(0) || last == content(1) || last == content(2) || last == content(3));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary file is left";
    std::filesystem::remove_all(folder);
}

TEST(AtomicFile, UpdatesFromManyProcessesAreNeverLost) {
    const auto folder = FreshFolder();
    const auto path = folder / "count.txt";
    EXPECT_TRUE(InProcesses(4, [&](int) {
        for (int update = 0; update < 50; ++update) {
            const auto add = [](const std::string& current) {
                // A missing count starts at 0, so the first update stores "1".
                return std::to_string((current.empty() ? 0 : std::stoi(current)) + 1);
            };
            if (AtomicFile::Update(path, add)) return false;
        }
        return true;
    }));
    // 4 processes times 50 updates; two that read the same old value would leave a smaller total.
    EXPECT_EQ(Read(path), "200");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace arena
