/*
 * Runs a table of typed strings through ServerAddress::Parse and compares host, port and the id of
 * the error text. A rejected string gives no value, and the error id tells a bad port from a
 * malformed address.
 */
#include "frontend/server_address.h"

#include <gtest/gtest.h>

#include <string_view>

namespace arena {
namespace {

TEST(ServerAddress, ParsesAddressesAndHostNamesWithAnOptionalPort) {
    // 65535 is the largest 16-bit port, so 65536 is a bad port, as is 0. A second colon makes the
    // whole address malformed, which also rules out fe80::1.
    const struct {
        const char* typed;
        std::optional<ServerAddress> parsed;
        std::string_view error;  // the id of the text shown
    } cases[] = {
        {"192.168.1.20", ServerAddress{"192.168.1.20", 7000}, ""},
        {" 192.168.1.20 ", ServerAddress{"192.168.1.20", 7000}, ""},
        {"192.168.1.20:7777", ServerAddress{"192.168.1.20", 7777}, ""},
        {"localhost", ServerAddress{"localhost", 7000}, ""},
        {"game-server.lan:1", ServerAddress{"game-server.lan", 1}, ""},
        {"Arena01:65535", ServerAddress{"Arena01", 65535}, ""},
        {"", std::nullopt, ServerAddress::kMalformedText.id},
        {"192.168.1.20:", std::nullopt, ServerAddress::kBadPortText.id},
        {"192.168.1.20:0", std::nullopt, ServerAddress::kBadPortText.id},
        {"192.168.1.20:65536", std::nullopt, ServerAddress::kBadPortText.id},
        {"192.168.1.20:77a", std::nullopt, ServerAddress::kBadPortText.id},
        {"192.168.1.20:-1", std::nullopt, ServerAddress::kBadPortText.id},
        {"1.2.3.4:5:6", std::nullopt, ServerAddress::kMalformedText.id},
        {"fe80::1", std::nullopt, ServerAddress::kMalformedText.id},
        {":7777", std::nullopt, ServerAddress::kMalformedText.id},
        {"bad..name", std::nullopt, ServerAddress::kMalformedText.id},
        {"-lead", std::nullopt, ServerAddress::kMalformedText.id},
        {"trail-.lan", std::nullopt, ServerAddress::kMalformedText.id},
        {"has space", std::nullopt, ServerAddress::kMalformedText.id},
        {"主机", std::nullopt, ServerAddress::kMalformedText.id},
        {"under_score", std::nullopt, ServerAddress::kMalformedText.id},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so each row starts empty; rows that parse expect it to stay so.
        std::string error;
        // The default port 7000 appears in no typed string, so a result of 7000 was filled in, not
        // read.
        const std::optional<ServerAddress> parsed = ServerAddress::Parse(c.typed, 7000, &error);
        // ASSERT ends the test on a mismatch, so c.parsed holds a value wherever it is
        // dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.parsed.has_value()) << c.typed;
        if (parsed) {
            EXPECT_EQ(parsed->host, c.parsed->host) << c.typed;
            EXPECT_EQ(parsed->port, c.parsed->port) << c.typed;
        }
        EXPECT_EQ(error, c.error) << c.typed;
    }
}

}  // namespace
}  // namespace arena
