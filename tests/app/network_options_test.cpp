/*
 * Checks which network options the launch words produce, which defaults remain when a word is left
 * out, and which combinations Parse refuses. A good line returns nullopt and fills the
 * CommandLine; a contradiction or a bad endpoint returns 2. Parsing starts from a fresh
 * CommandLine for each line of words.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/app/command_line_words.h"

namespace arena {
namespace {

using testing::Parse;

// A port written in the address wins over --port: "--port 8000 --connect host.lan:7000" gives
// 7000. With no port in the address --port is used, and with neither it is 7777.
TEST(NetworkOptions, ConnectTakesItsPortFromTheAddressOrFromPort) {
    const struct {
        std::vector<std::string> words;
        std::string address;
        std::uint16_t port;
    } cases[] = {
        {{"--connect", "127.0.0.1"}, "127.0.0.1", 7777},
        {{"--connect", "192.168.1.20:9000"}, "192.168.1.20", 9000},
        {{"--connect", "127.0.0.1", "--port", "8000"}, "127.0.0.1", 8000},
        {{"--port", "8000", "--connect", "host.lan:7000"}, "host.lan", 7000},
    };
    for (const auto& testCase : cases) {
        CommandLine options;
        ASSERT_EQ(Parse(options, testCase.words), std::nullopt) << testCase.words[1];
        EXPECT_EQ(options.connectAddress, testCase.address);
        EXPECT_EQ(options.connectPort, testCase.port);
        EXPECT_FALSE(options.server || options.host);
    }
}

TEST(NetworkOptions, NameSetsThePlayerNameForTheRun) {
    CommandLine named;
    ASSERT_EQ(Parse(named, {"--name", "Kim"}), std::nullopt);
    EXPECT_EQ(named.playerName, "Kim");
    CommandLine plain;
    ASSERT_EQ(Parse(plain, {}), std::nullopt);
    // No name given stays nullopt, which can be told apart from an empty name.
    EXPECT_EQ(plain.playerName, std::nullopt);
}

TEST(NetworkOptions, ServerIsHeadlessAndHostIsNot) {
    CommandLine server;
    ASSERT_EQ(Parse(server, {"--server", "--port", "7800", "--server-name", "Arena 1", "--status-file", "/tmp/s.json"}),
              std::nullopt);
    EXPECT_TRUE(server.server);
    // Follows from --server alone; no --headless was given.
    EXPECT_TRUE(server.headless);
    EXPECT_EQ(server.port, 7800);
    EXPECT_EQ(server.serverName, "Arena 1");
    EXPECT_EQ(server.statusFile, "/tmp/s.json");

    CommandLine host;
    ASSERT_EQ(Parse(host, {"--host"}), std::nullopt);
    EXPECT_TRUE(host.host);
    EXPECT_FALSE(host.headless);
    EXPECT_EQ(host.port, 7777);
    EXPECT_FALSE(host.connectAddress.has_value());
}

// Two roles at once are refused, and so are a port above 65535, a colon with nothing after it, an
// address with no host, and port 0.
TEST(NetworkOptions, ContradictionsAndBadEndpointsStopTheLaunch) {
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--server", "--host"},
             {"--host", "--connect", "127.0.0.1"},
             {"--server", "--connect", "127.0.0.1"},
             {"--connect", "127.0.0.1:99999"},
             {"--connect", "127.0.0.1:"},
             {"--connect", ":7777"},
             {"--port", "0"}}) {
        CommandLine options;
        EXPECT_EQ(Parse(options, words), 2) << words[0] << " " << words[1];
    }
}

// --bots is a number of bots and needs a server or host, while --bot marks this one client as a
// bot. 17 bots are refused even with --host, so that failure is about the number.
TEST(NetworkOptions, BotsJoinAServerOrAHostOnly) {
    CommandLine server;
    ASSERT_EQ(Parse(server, {"--server", "--bots", "2", "--auto-next"}), std::nullopt);
    EXPECT_EQ(server.bots, 2);
    EXPECT_TRUE(server.autoNext);
    EXPECT_FALSE(server.bot);
    CommandLine client;
    ASSERT_EQ(Parse(client, {"--connect", "127.0.0.1", "--bot"}), std::nullopt);
    EXPECT_TRUE(client.bot);
    EXPECT_EQ(client.bots, 0);
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--bots", "2"}, {"--connect", "127.0.0.1", "--bots", "1"}, {"--host", "--bots", "17"}}) {
        CommandLine options;
        EXPECT_EQ(Parse(options, words), 2) << words[0] << " " << words[1];
    }
}

}  // namespace
}  // namespace arena
