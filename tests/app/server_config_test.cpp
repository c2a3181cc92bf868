/*
 * Feeds settings files and command lines to the parser and looks at the options or the error that
 * comes out. Each fixture test writes its JSON into a folder of its own and passes the path with
 * --config. An empty result from Parse means that the launch goes on, while a number is the exit
 * code to stop with, so the tests compare against std::nullopt or 2.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/app/command_line_words.h"

namespace arena {
namespace {

using testing::Parse;

class ServerConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name keeps the tests of one run out of each other's folders; the random seed
        // is part of the name too, but it is 0 unless the run sets or shuffles it.
        m_Folder = std::filesystem::temp_directory_path() /
                   ("arena-config-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    std::string Write(const std::string& text) {
        const std::string path = (m_Folder / "server.json").string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to the parser.
        std::ofstream(path) << text;
        return path;
    }

    std::filesystem::path m_Folder;
};

TEST_F(ServerConfigTest, TheFileFillsTheSettingsAndTheCommandLineWinsOverIt) {
    const std::string path = Write(R"({"port": 7801, "discovery_port": 47801, "server_name": "Hall",
        "level": 7, "auto_next": true, "max_players": 4, "bots": 2, "seed": 99,
        "discovery_broadcast": "127.255.255.255", "status_file": "/tmp/s.json", "prefs": "/tmp/p"})");
    CommandLine options;
    // The level and the player limit are given twice: 3 replaces the file's 7 and 8 replaces its
    // 4. The other values can only have come from the file.
    ASSERT_EQ(Parse(options, {"--server", "--config", path, "--level", "3", "--max-players", "8"}), std::nullopt);
    EXPECT_EQ(options.port, 7801);
    EXPECT_EQ(options.discoveryPort, 47801);
    EXPECT_EQ(options.serverName, "Hall");
    EXPECT_EQ(options.startLevel, 3);
    EXPECT_EQ(options.maxPlayers, 8);
    EXPECT_TRUE(options.autoNext);
    EXPECT_EQ(options.bots, 2);
    EXPECT_EQ(options.seed, 99u);
    EXPECT_EQ(options.discoveryBroadcast, "127.255.255.255");
    EXPECT_EQ(options.statusFile, "/tmp/s.json");
    EXPECT_EQ(options.prefsDirectory, "/tmp/p");

    // Without a file or options the limit is 16, and the level stays unset rather than taking some
    // number.
    CommandLine plain;
    ASSERT_EQ(Parse(plain, {"--server"}), std::nullopt);
    EXPECT_EQ(plain.maxPlayers, 16);
    EXPECT_EQ(plain.startLevel, std::nullopt);
}

TEST_F(ServerConfigTest, ABadFileStopsTheLaunchWithOneLineNamingTheFileAndTheKey) {
    // Each row is a file's text and a part of the message it must cause. The number rows try
    // values just outside the range, such as 0 for a port or 36 for a level, and one that is not
    // whole.
    const struct {
        const char* text;  // null: no file at all
        const char* says;
    } cases[] = {
        {nullptr, "cannot be read"},
        {"{\"port\": 7801", "is not valid JSON"},
        {"[1, 2]", "expected an object of settings"},
        {"{\"prot\": 7801}", "unknown key \"prot\""},
        {"{\"port\": 0}", "key \"port\": expected a whole number from 1 to 65535"},
        {"{\"level\": 36}", "key \"level\": expected a whole number from 1 to 35"},
        {"{\"max_players\": 65}", "key \"max_players\": expected a whole number from 1 to 64"},
        {"{\"max_players\": 2.5}", "key \"max_players\": expected a whole number"},
        {"{\"server_name\": 5}", "key \"server_name\": expected a text"},
        {"{\"auto_next\": \"yes\"}", "key \"auto_next\": expected true or false"},
        {"{\"discovery_broadcast\": \"lan\"}", "key \"discovery_broadcast\""},
    };
    for (const auto& testCase : cases) {
        const std::string path =
            testCase.text != nullptr ? Write(testCase.text) : (m_Folder / "missing.json").string();
        CommandLine options;
        ::testing::internal::CaptureStderr();
        const std::optional<int> code = Parse(options, {"--server", "--config", path});
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 2) << testCase.says;
        EXPECT_NE(said.find("config file " + path + ": "), std::string::npos) << said;
        EXPECT_NE(said.find(testCase.says), std::string::npos) << said;
        // Exactly one line end proves that the message is a single, finished line.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // In the first case there is no file; remove then just returns false.
        std::filesystem::remove(path);
    }
}

TEST(MaxPlayersOption, TakesOneToSixtyFour) {
    // One below the range, one above it and one that is no number.
    for (const char* bad : {"0", "65", "many"}) {
        CommandLine options;
        EXPECT_EQ(Parse(options, {"--server", "--max-players", bad}), 2) << bad;
    }
    CommandLine options;
    ASSERT_EQ(Parse(options, {"--server", "--max-players", "64"}), std::nullopt);
    EXPECT_EQ(options.maxPlayers, 64);
}

}  // namespace
}  // namespace arena
