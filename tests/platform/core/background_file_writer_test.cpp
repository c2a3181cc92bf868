/*
 * Checks a writer that takes whole file contents and puts them on disk in the background. Write
 * hands over the content, Flush waits for it and returns an error code, and destroying the writer
 * also completes what is pending. The tests read the file back through a separate stream and look
 * for leftover temporaries. The fixture gives each test an empty folder and removes it afterwards.
 */
#include "platform/core/background_file_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

namespace arena {
namespace {

struct BackgroundFileWriterTest : ::testing::Test {
    std::filesystem::path folder;
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("arena-writer-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // The temporary files in the folder; a finished write leaves none of its own.
    std::set<std::string> Temporaries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // extension() yields the last suffix alone, so "out.txt.tmp" counts and "out.txt" does
            // not.
            if (entry.path().extension() == ".tmp") names.insert(entry.path().filename().string());
        }
        return names;
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(BackgroundFileWriterTest, AWriteIsOnDiskAfterAFlush) {
    BackgroundFileWriter writer(folder / "out.txt");
    writer.Write("first\n");
    // An error code converts to true on failure, so false means the write succeeded.
    EXPECT_FALSE(writer.Flush());
    EXPECT_EQ(Read(folder / "out.txt"), "first\n");
    writer.Write("second\n");
    EXPECT_FALSE(writer.Flush());
    EXPECT_EQ(Read(folder / "out.txt"), "second\n");
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(BackgroundFileWriterTest, TheNewestContentIsOnDiskWhenTheWriterGoes) {
    {
        BackgroundFileWriter writer(folder / "out.txt");
        // Intermediate values may or may not reach the disk; the test requires just the last one,
        // once the scope has ended.
        for (int i = 0; i <= 500; ++i) writer.Write("value " + std::to_string(i) + "\n");
    }
    EXPECT_EQ(Read(folder / "out.txt"), "value 500\n");
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(BackgroundFileWriterTest, AReaderNeverSeesAPartialFile) {
    // Contents of very different lengths, so a torn write would show as a mix of two of them.
    const auto content = [](int i) { return std::string(static_cast<std::size_t>(1 + (i * 7919) % 20000), 'a' + i % 26) + "\n"; };
    // Filled before the reader starts and left unchanged afterwards, so the thread can search it
    // without a lock.
    std::set<std::string> written;
    for (int i = 0; i < 40; ++i) written.insert(content(i));
    BackgroundFileWriter writer(folder / "out.txt");
    writer.Write(content(0));
    // The file must exist before the reader starts: reading a missing file gives an empty string,
    // which is not in the set and would count as torn.
    writer.Flush();
    std::atomic<bool> done{false};
    // Plain integers suffice, since the reader alone changes them and the test looks at them after
    // join.
    int reads = 0;
    int torn = 0;
    std::thread reader([&] {
        while (!done.load()) {
            const std::string seen = Read(folder / "out.txt");
            ++reads;
            if (!written.contains(seen)) ++torn;
        }
    });
    for (int i = 1; i < 40; ++i) {
        writer.Write(content(i));
        // Waiting at every fourth write makes the file change while the reader is running, instead
        // of just at the end.
        if (i % 4 == 0) writer.Flush();
    }
    writer.Flush();
    done = true;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(Read(folder / "out.txt"), content(39));
}

TEST_F(BackgroundFileWriterTest, ALeftoverTemporaryFromACrashIsNoObstacle) {
    // The unnamed stream closes at the end of the statement, so the text is in the file before the
    // next line.
    std::ofstream(folder / "out.txt", std::ios::binary) << "whole\n";
    std::ofstream(folder / "out.txt.tmp", std::ios::binary) << "half";
    EXPECT_EQ(Read(folder / "out.txt"), "whole\n");
    BackgroundFileWriter writer(folder / "out.txt");
    writer.Write("next\n");
    EXPECT_FALSE(writer.Flush());
    EXPECT_EQ(Read(folder / "out.txt"), "next\n");
    // Left alone: another process's write in progress looks just the same.
    EXPECT_EQ(Temporaries(), (std::set<std::string>{"out.txt.tmp"}));
}

TEST_F(BackgroundFileWriterTest, AFailureIsKeptForTheOwnerOnce) {
    // The parent folder does not exist and the writer is not told to create it, so the write must
    // fail.
    BackgroundFileWriter writer(folder / "missing" / "out.txt");
    writer.Write("text\n");
    const std::error_code error = writer.Flush();
    EXPECT_TRUE(error);
    // Flush reports the error without using it up; TakeError returns it and clears it.
    EXPECT_EQ(writer.TakeError(), error);
    EXPECT_FALSE(writer.TakeError()) << "taken once";
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));

    // With true as second argument the writer creates the missing parent folder.
    BackgroundFileWriter making(folder / "made" / "out.txt", true);
    making.Write("text\n");
    EXPECT_FALSE(making.Flush());
    EXPECT_EQ(Read(folder / "made" / "out.txt"), "text\n");
}

TEST_F(BackgroundFileWriterTest, ReadersCanWaitForTheWritesOfAFile) {
    BackgroundFileWriter writer(folder / "out.txt");
    // One mebibyte, 1,048,576 bytes, gives the background write some length, so a reader that did
    // not wait could find less.
    writer.Write(std::string(1 << 20, 'x'));
    // The extra "." spells the same file differently; the wait must still find its writer.
    BackgroundFileWriter::FlushWritesOf(folder / "." / "out.txt");
    EXPECT_EQ(Read(folder / "out.txt").size(), std::size_t{1} << 20);
}

TEST_F(BackgroundFileWriterTest, AWriterThatNeverWroteLeavesNoFile) {
    { BackgroundFileWriter writer(folder / "out.txt"); }
    EXPECT_FALSE(std::filesystem::exists(folder / "out.txt"));
    // Flushing with nothing written is no error either.
    BackgroundFileWriter idle(folder / "idle.txt");
    EXPECT_FALSE(idle.Flush());
}

}  // namespace
}  // namespace arena
