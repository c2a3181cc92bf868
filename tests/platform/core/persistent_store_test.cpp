/*
 * Runs PersistentStore against real files, with prefs.json in a temporary folder that belongs to
 * one test. Most tests set values through one store and read them back through a second one opened
 * on the same folder, so the file is what links the two. A store answers from memory at once and
 * writes on its own thread, so a test that looks at the disk itself calls Flush first. The
 * fixture's log feeds a capture sink, which lets tests count the errors that loading and writing
 * report.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/core/capture_log_sink.h"
#include "platform/core/log.h"
#include "platform/core/persistent_store.h"

namespace arena {
namespace {

struct StoreFixture : ::testing::Test {
    std::filesystem::path directory;
    Log log;
    std::shared_ptr<CaptureLogSink> capture = std::make_shared<CaptureLogSink>();
    void SetUp() override {
        // The process id and the test name together keep test processes that run at the same time
        // from clearing each other's folder.
        directory = std::filesystem::temp_directory_path() / ("arena-store-" + std::to_string(::getpid()) + "-" +
                                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory);
        log.AddSink(capture);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    // The temporary files in the folder; a finished write leaves none of its own.
    std::set<std::string> Temporaries() const {
        std::set<std::string> names;
        // The iterator throws if the folder does not exist, so call this after a write has created
        // it.
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            if (entry.path().extension() == ".tmp") names.insert(entry.path().filename().string());
        }
        return names;
    }
    void WriteFile(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before a store opens it.
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(StoreFixture, ValuesSurviveANewStore) {
    {
        // There is no Flush in this block: closing the store and opening the next one must be
        // enough to get both values to disk.
        PersistentStore store(directory, log);
        EXPECT_EQ(store.GetInt("Score", -1), -1);
        store.SetInt("Score", 145);
        store.SetInt("Other", -3);
    }
    PersistentStore reopened(directory, log);
    EXPECT_TRUE(reopened.HasKey("Score"));
    EXPECT_EQ(reopened.GetInt("Score"), 145);
    EXPECT_EQ(reopened.GetInt("Other"), -3);
    EXPECT_EQ(capture->Count(LogLevel::Error), 0);
}

TEST_F(StoreFixture, ACrashMidWriteLeavesTheLastCompleteFile) {
    {
        PersistentStore store(directory, log);
        store.SetInt("Score", 90);
    }
    // A writer that died before its rename leaves only a partial temporary file behind.
    WriteFile(directory / "prefs.json.tmp", "{\"Score\": 12");
    PersistentStore reopened(directory, log);
    EXPECT_EQ(reopened.GetInt("Score"), 90);
    reopened.SetInt("Score", 95);
    reopened.Flush();  // the write goes on the store's own thread
    // The new write must use another temporary name. Had it reused prefs.json.tmp, its rename
    // would have taken that file away and this set would be empty.
    EXPECT_EQ(Temporaries(), (std::set<std::string>{"prefs.json.tmp"})) << "only the crashed writer's";
    EXPECT_EQ(PersistentStore(directory, log).GetInt("Score"), 95);
}

TEST_F(StoreFixture, AnUnreadableFileIsReportedOnceAndReadsAsEmpty) {
    WriteFile(directory / "prefs.json", "{\"Score\": 4");
    PersistentStore store(directory, log);
    EXPECT_FALSE(store.HasKey("Score"));
    EXPECT_EQ(store.GetInt("Score", 7), 7);
    // Two reads have gone by, yet the count is one: the failed parse is reported once, not per
    // lookup.
    EXPECT_EQ(capture->Count(LogLevel::Error), 1);
    store.SetInt("Score", 10);
    EXPECT_EQ(PersistentStore(directory, log).GetInt("Score"), 10);
}

TEST_F(StoreFixture, TheMapInMemoryAnswersAtOnceAndTheFileFollows) {
    PersistentStore store(directory, log);
    for (int value = 1; value <= 50; ++value) {
        store.SetInt("Score", value);
        ASSERT_EQ(store.GetInt("Score"), value) << "read right after the write";
    }
    // Deletes a key that was never set, then one whose write may still be pending; neither may
    // leave "Other" in the file.
    store.DeleteKey("Other");
    store.SetInt("Other", 7);
    store.DeleteKey("Other");
    EXPECT_FALSE(store.HasKey("Other"));
    store.Flush();
    // Reads the file directly, because opening another store would itself wait for pending writes
    // and hide a Flush that returned too early.
    std::ifstream file(directory / "prefs.json");
    const nlohmann::json onDisk = nlohmann::json::parse(file);
    EXPECT_EQ(onDisk, nlohmann::json({{"Score", 50}})) << "the newest map is on disk after a flush";
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(StoreFixture, AnotherStoreOfTheFileReadsWhatWasLastSet) {
    PersistentStore writer(directory, log);
    writer.SetInt("Score", 1);
    writer.SetInt("Score", 2);
    // The writer is still open and unflushed here, so a reader that took the file as it stood
    // could find 1, or no file at all.
    PersistentStore reader(directory, log);
    EXPECT_EQ(reader.GetInt("Score"), 2) << "opening waits for the writes still pending in this process";
}

TEST_F(StoreFixture, AFailedWriteIsReportedOnTheCallersThread) {
    WriteFile(directory / "blocker", "");
    PersistentStore store(directory / "blocker", log);  // a file where its folder should be
    store.SetInt("Score", 3);
    EXPECT_EQ(store.GetInt("Score"), 3);
    // The write fails on the store's thread, so the error can be counted only once Flush has
    // waited for it. The value in memory stays 3 regardless.
    store.Flush();
    EXPECT_EQ(capture->Count(LogLevel::Error), 1);
    EXPECT_TRUE(capture->ContainsSubstring("Cannot write persistent store"));
}

TEST_F(StoreFixture, AStoreNeverLowersWhatAnotherStoredAndLeavesItsOtherKeysAlone) {
    PersistentStore early(directory, log);
    EXPECT_EQ(early.GetInt("Score"), 0);  // read before the other store writes
    {
        PersistentStore other(directory, log);
        other.RaiseInt("Score", 500);
        other.SetInt("Volume", 8);
    }
    // This store last saw 0, so by its own map 120 is a raise. The file holds 500 by now, and the
    // higher value has to win when the write is merged.
    early.RaiseInt("Score", 120);
    // Writing out this store's whole map would drop "Volume", which it has not seen; only the
    // changed key may be applied.
    early.SetInt("Lives", 3);
    early.Flush();
    PersistentStore reopened(directory, log);
    EXPECT_EQ(reopened.GetInt("Score"), 500);
    EXPECT_EQ(reopened.GetInt("Volume"), 8);
    EXPECT_EQ(reopened.GetInt("Lives"), 3);
    // A plain set is the owner's word and may lower.
    reopened.SetInt("Score", 10);
    reopened.Flush();
    EXPECT_EQ(PersistentStore(directory, log).GetInt("Score"), 10);
}

TEST_F(StoreFixture, ProcessesRaisingTheSameKeyAtOnceKeepTheHighest) {
    constexpr int kProcesses = 4;
    constexpr int kRaises = 60;
    std::filesystem::create_directories(directory);
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
        // No store is open in the parent at this point. Fork copies just the calling thread, so a
        // store's writer thread would be absent in the child.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Expectations that fail in a child are not seen by the parent, so errors are
            // collected here and passed back as the exit status. The child leaves through _exit,
            // which skips TearDown; that would delete the folder its siblings are still using.
            Log own;
            auto errors = std::make_shared<CaptureLogSink>();
            own.AddSink(errors);
            // Each write waits for the disk, so the processes' writes overlap all the way.
            for (int raise = 0; raise < kRaises; ++raise) {
                PersistentStore store(directory, own);
                store.GetInt("Score");
                // The values interleave without repeating: process 0 raises to 0, 4, ... 236 and
                // process 3 to 3, 7, ... 239. The highest is 59 * 4 + 3 = 239, whichever process
                // writes last.
                store.RaiseInt("Score", raise * kProcesses + process);
                // A key of the process's own shows lost updates: if another process wrote back a
                // stale map, this key would end below 59 or vanish.
                store.SetInt("Process " + std::to_string(process), raise);
            }
            ::_exit(errors->Count(LogLevel::Error) == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }
    PersistentStore reopened(directory, log);
    EXPECT_EQ(reopened.GetInt("Score"), (kRaises - 1) * kProcesses + kProcesses - 1);
    for (int process = 0; process < kProcesses; ++process) {
        EXPECT_EQ(reopened.GetInt("Process " + std::to_string(process), -1), kRaises - 1) << process;
    }
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(StoreFixture, AStoreInMemoryOnlyNeverTouchesTheFile) {
    WriteFile(directory / "prefs.json", "{\"Score\": 40}");
    {
        PersistentStore store(directory, log, false);
        // With false as the last argument the file is not read either, so the stored 40 does not
        // show.
        EXPECT_EQ(store.GetInt("Score"), 0);
        store.RaiseInt("Score", 900);
        EXPECT_EQ(store.GetInt("Score"), 900);
    }
    EXPECT_EQ(PersistentStore(directory, log).GetInt("Score"), 40);
    EXPECT_TRUE(Temporaries().empty());
}

}  // namespace
}  // namespace arena
