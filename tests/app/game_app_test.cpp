#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/bot_clients.h"
#include "app/game_app.h"
#include "tests/app/command_line_words.h"

namespace arena {
namespace {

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
    std::vector<std::string> words = BotClients::Arguments(bots, 0);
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

TEST(GameAppSettings, TheSeedAskedForIsKept) {
    EXPECT_EQ(SettingsFor({"--seed", "42"}).seed, 42u);
}

}  // namespace
}  // namespace arena
