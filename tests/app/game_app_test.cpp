/*
 * Follows launch words through Parse into a CommandLine and from there into the engine settings.
 * The bot tests start one step earlier, from the words BotClients::Arguments builds for a bot
 * process, so both ends of that launch have to agree. A bot process is also split by EngineOptions
 * into one CommandLine for each engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/bot_clients.h"
#include "app/game_app.h"
#include "tests/app/command_line_words.h"

namespace arena {
namespace {

// Takes the words by value and moves its own copy into Parse, so a caller can pass the same vector
// again and extend it between calls. A refused command line is recorded as a failure, but the
// settings are still computed.
EngineConfig SettingsFor(std::vector<std::string> words) {
    CommandLine options;
    EXPECT_EQ(testing::Parse(options, std::move(words)), std::nullopt);
    return GameApp::EngineSettings(options);
}

TEST(GameAppSettings, OnlyAWatchedGamePresents) {
    EXPECT_TRUE(SettingsFor({}).presentation);
    EXPECT_TRUE(SettingsFor({"--host"}).presentation);
    EXPECT_FALSE(SettingsFor({"--server"}).presentation);
    EXPECT_FALSE(SettingsFor({"--headless"}).presentation);
    EXPECT_FALSE(SettingsFor({"--headless", "--connect", "127.0.0.1"}).presentation);
}

TEST(GameAppSettings, BotClientsRunWithoutPresentation) {
    BotClients::Options bots;
    bots.count = 1;
    bots.port = 7777;
    std::vector<std::string> words = BotClients::Arguments(bots);
    ASSERT_FALSE(words.empty());
    words.erase(words.begin());  // the program's name
    EXPECT_NE(std::find(words.begin(), words.end(), "--bot"), words.end());
    EXPECT_FALSE(SettingsFor(words).presentation);
    // Nor keep a best score in the player's folder; one given a folder of its own keeps it there.
    EXPECT_FALSE(SettingsFor(words).persistentStore);
    words.insert(words.end(), {"--prefs", "/tmp/arena-bot-1"});
    EXPECT_TRUE(SettingsFor(words).persistentStore);
    EXPECT_TRUE(SettingsFor({}).persistentStore);
}

// One process plays every bot, each on an engine of its own with its own files.
TEST(GameAppSettings, BotPlayersShareOneProcessWithFilesOfTheirOwn) {
    BotClients::Options bots;
    bots.count = 3;
    bots.port = 7777;
    bots.prefsDirectory = "/tmp/prefs";
    bots.logFile = "/tmp/server.log";
    std::vector<std::string> words = BotClients::Arguments(bots);
    words.erase(words.begin());
    CommandLine options;
    ASSERT_EQ(testing::Parse(options, words), std::nullopt);
    const std::vector<CommandLine> engines = GameApp::EngineOptions(options);
    ASSERT_EQ(engines.size(), 3u);
    for (std::size_t index = 0; index < engines.size(); ++index) {
        // Names count from 1: index 0 must give "/tmp/prefs/bot-1" and "/tmp/server.log.bot-1", so
        // two engines do not write to the same files.
        const std::string name = "bot-" + std::to_string(index + 1);
        EXPECT_TRUE(engines[index].bot && engines[index].headless);
        EXPECT_EQ(engines[index].connectAddress, "127.0.0.1");
        EXPECT_EQ(engines[index].connectPort, 7777);
        EXPECT_EQ(engines[index].prefsDirectory, "/tmp/prefs/" + name);
        EXPECT_EQ(engines[index].logFile, "/tmp/server.log." + name);
        EXPECT_FALSE(GameApp::EngineSettings(engines[index]).presentation);
    }
    // Without bot players there is one engine, and its prefs folder is used as given, with no
    // "bot-1" added.
    CommandLine person;
    ASSERT_EQ(testing::Parse(person, {"--connect", "127.0.0.1", "--prefs", "/tmp/prefs"}), std::nullopt);
    ASSERT_EQ(GameApp::EngineOptions(person).size(), 1u);
    EXPECT_EQ(GameApp::EngineOptions(person)[0].prefsDirectory, "/tmp/prefs");
    // The bot player count by itself is refused.
    CommandLine alone;
    EXPECT_EQ(testing::Parse(alone, {"--bot-players", "2"}), 2);
}

TEST(GameAppSettings, TheSeedAskedForIsKept) {
    EXPECT_EQ(SettingsFor({"--seed", "42"}).seed, 42u);
}

}  // namespace
}  // namespace arena
