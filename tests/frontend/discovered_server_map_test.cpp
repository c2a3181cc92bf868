/*
 * Checks that the map of discovered servers iterates in first-seen order, keeps one record per
 * IPv4 address and can be refilled after clearing. Listed flattens it to address and record pairs,
 * so order and content are compared together.
 */
#include "frontend/discovered_server_map.h"

#include <gtest/gtest.h>

namespace arena {
namespace {

std::vector<std::pair<std::string, DiscoveredServer>> Listed(const DiscoveredServerMap& map) {
    std::vector<std::pair<std::string, DiscoveredServer>> out;
    for (const auto& entry : map) out.emplace_back(entry.AddressText(), entry.server);
    return out;
}

TEST(DiscoveredServerMap, KeepsFirstSeenOrderAndTheLatestRecordPerAddress) {
    // The high byte is the first octet, so 0xC0A80105 reads as 192.168.1.5. The values are not
    // ascending, which tells insertion order from sorting by address.
    constexpr std::uint32_t a = 0xC0A80105, b = 0xC0A80102, c = 0x7F000001;
    DiscoveredServerMap map;
    map.InsertOrAssign(a, {7777, "first"});
    map.InsertOrAssign(b, {7778, "second"});
    map.InsertOrAssign(a, {7779, "first again"});
    map.InsertOrAssign(c, {7780, ""});

    const std::vector<std::pair<std::string, DiscoveredServer>> expected = {
        {"192.168.1.5", {7779, "first again"}}, {"192.168.1.2", {7778, "second"}}, {"127.0.0.1", {7780, ""}}};
    EXPECT_EQ(Listed(map), expected);
    ASSERT_NE(map.Find(b), nullptr);
    EXPECT_EQ(map.Find(b)->ServerName, "second");
    EXPECT_EQ(map.Find(0x01020304), nullptr);

    map.Clear();
    EXPECT_TRUE(map.Empty());
    // b now goes in before a, so no position from before Clear may survive.
    map.InsertOrAssign(b, {1, "b"});
    map.InsertOrAssign(a, {2, "a"});
    EXPECT_EQ(Listed(map), (std::vector<std::pair<std::string, DiscoveredServer>>{{"192.168.1.2", {1, "b"}},
                                                                                 {"192.168.1.5", {2, "a"}}}));
}

}  // namespace
}  // namespace arena
