/*
 * Checks how the LAN discovery words of the command line become options: valid values are stored,
 * absent ones stay empty, and a bad value makes Parse return 2 instead of nullopt.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/app/command_line_words.h"

namespace arena {
namespace {

using testing::Parse;

TEST(DiscoveryOptions, PortAndBroadcastAddressAreTakenWhenValid) {
    CommandLine options;
    EXPECT_EQ(Parse(options, {}), std::nullopt);
    // Neither option has a default value, so an empty one means the word was not given.
    EXPECT_FALSE(options.discoveryPort || options.discoveryBroadcast);

    EXPECT_EQ(Parse(options, {"--discovery-port", "48000", "--discovery-broadcast", "127.255.255.255"}), std::nullopt);
    EXPECT_EQ(options.discoveryPort, 48000);
    EXPECT_EQ(options.discoveryBroadcast, "127.255.255.255");
}

TEST(DiscoveryOptions, BadValuesStopTheLaunch) {
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--discovery-port", "0"}, {"--discovery-port", "70000"}, {"--discovery-broadcast", "lan"},
             {"--discovery-broadcast", "127.0.0"}}) {
        CommandLine options;
        // 70000 is above 65535, and "127.0.0" has three parts, not four.
        EXPECT_EQ(Parse(options, words), 2) << words[0] << " " << words[1];
    }
}

}  // namespace
}  // namespace arena
