#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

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
        directory = std::filesystem::temp_directory_path() / ("arena-store-" + std::to_string(::getpid()) + "-" +
                                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory);
        log.AddSink(capture);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    void WriteFile(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(StoreFixture, ValuesSurviveANewStore) {
    {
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
    EXPECT_FALSE(std::filesystem::exists(directory / "prefs.json.tmp"));
    EXPECT_EQ(PersistentStore(directory, log).GetInt("Score"), 95);
}

TEST_F(StoreFixture, AnUnreadableFileIsReportedOnceAndReadsAsEmpty) {
    WriteFile(directory / "prefs.json", "{\"Score\": 4");
    PersistentStore store(directory, log);
    EXPECT_FALSE(store.HasKey("Score"));
    EXPECT_EQ(store.GetInt("Score", 7), 7);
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
    store.DeleteKey("Other");
    store.SetInt("Other", 7);
    store.DeleteKey("Other");
    EXPECT_FALSE(store.HasKey("Other"));
    store.Flush();
    std::ifstream file(directory / "prefs.json");
    const nlohmann::json onDisk = nlohmann::json::parse(file);
    EXPECT_EQ(onDisk, nlohmann::json({{"Score", 50}})) << "the newest map is on disk after a flush";
    EXPECT_FALSE(std::filesystem::exists(directory / "prefs.json.tmp"));
}

TEST_F(StoreFixture, AnotherStoreOfTheFileReadsWhatWasLastSet) {
    PersistentStore writer(directory, log);
    writer.SetInt("Score", 1);
    writer.SetInt("Score", 2);
    PersistentStore reader(directory, log);
    EXPECT_EQ(reader.GetInt("Score"), 2) << "opening waits for the writes still pending in this process";
}

TEST_F(StoreFixture, AFailedWriteIsReportedOnTheCallersThread) {
    WriteFile(directory / "blocker", "");
    PersistentStore store(directory / "blocker", log);  // a file where its folder should be
    store.SetInt("Score", 3);
    EXPECT_EQ(store.GetInt("Score"), 3);
    store.Flush();
    EXPECT_EQ(capture->Count(LogLevel::Error), 1);
    EXPECT_TRUE(capture->ContainsSubstring("Cannot write persistent store"));
}

}  // namespace
}  // namespace arena
