/*
 * Checks how requested player names become the names in use, first on PlayerNames alone and then
 * through a networked host. Clean is tested as a plain text-to-text step, while Claim, Release and
 * Find share one registry whose state carries over from call to call. The last test sends the
 * requests through connected peers and reads the results from the host.
 */
#include "platform/net/player_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net_test_harness.h"

namespace arena {
namespace {

using net_testing::NetPeer;
using net_testing::StartHostWith;
using net_testing::StepUntil;

TEST(PlayerNames, CleanKeepsPrintableTextOfAtMost29BytesCutBetweenCharacters) {
    const std::string nineChinese = "一二三四五六七八九";   // 27 bytes
    const std::string tenChinese = nineChinese + "十";      // 30 bytes: the last one does not fit
    // The explicit length 4 keeps the embedded NUL in the string, and the split literal before
    // "evil" stops the hex escape from swallowing its "e".
    const struct {
        std::string requested;
        std::string kept;
    } cases[] = {
        {"Alice", "Alice"},
        {"  Bob  ", "Bob"},
        {"小明", "小明"},
        {nineChinese, nineChinese},
        {tenChinese, nineChinese},
        {std::string(40, 'x'), std::string(29, 'x')},
        {"ab" + nineChinese, "ab" + nineChinese},          // exactly 29 bytes
        {"abc" + nineChinese, "abc一二三四五六七八"},       // the ninth would end at byte 30
        {"Eve\n\t\r", "Eve"},
        {std::string("Ev\0e", 4), "Eve"},
        {"\x1b[31mRed", "[31mRed"},
        {"Zoe\xc2\x85", "Zoe"},                             // a C1 control (NEL)
        {"\xe2\x80\xae" "evil", "evil"},                    // right-to-left override
        {"bad\xff\xfe bytes", "bad bytes"},
        {"", ""},
        {"   ", ""},
        {"\n\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PlayerNames::Clean(c.requested), c.kept) << c.requested;
}

TEST(PlayerNames, ClaimMakesNamesUniqueAndNamesTheNamelessByNumber) {
    PlayerNames names;
    const std::string longName(29, 'L');
    // Rows run in order against one registry, so each result depends on earlier ones: client 4
    // gets "Player 3 2" because nameless client 3 already holds "Player 3".
    const struct {
        ClientId client;
        std::string requested;
        std::string given;
    } claims[] = {
        {0, "Ann", "Ann"},
        {1, "Ann", "Ann 2"},
        {2, " Ann ", "Ann 3"},
        {3, "", "Player 3"},
        {4, "Player 3", "Player 3 2"},
        {5, longName, longName},
        {6, longName, std::string(27, 'L') + " 2"},  // the suffix still fits in 29 bytes
        {7, "\t", "Player 7"},
    };
    for (const auto& claim : claims) {
        EXPECT_EQ(names.Claim(claim.client, claim.requested), claim.given) << claim.client;
        EXPECT_LE(claim.given.size(), PlayerNames::kMaxBytes);
    }
    // A name is free again once its client has gone.
    names.Release(0);
    EXPECT_EQ(names.Find(0), "");
    // The bare name comes back although "Ann 2" and "Ann 3" are still held, and their holders are
    // not renamed.
    EXPECT_EQ(names.Claim(8, "Ann"), "Ann");
    EXPECT_EQ(names.Find(1), "Ann 2");
}

TEST(PlayerNames, TheServerNamesEveryClientFromItsRequest) {
    NetPeer host;
    NetPeer first;
    NetPeer second;
    NetPeer nameless;
    host.runtime->playerName = "Host";
    // The control character is dropped, so this request collides with the second peer's "Kim".
    first.runtime->playerName = "Kim\x07";
    second.runtime->playerName = "Kim";
    StartHostWith(host, {&first, &second, &nameless});
    // The count of 4 includes the host itself.
    ASSERT_TRUE(StepUntil({&host, &first, &second, &nameless}, [&] { return host.runtime->ConnectedClientCount() == 4; }));
    std::vector<std::string> given;
    for (ClientId id : host.runtime->ConnectedClientIds()) given.push_back(host.runtime->PlayerNameOf(id));
    EXPECT_EQ(given, (std::vector<std::string>{"Host", "Kim", "Kim 2", "Player 3"}));
    // An id with no client yields an empty name.
    EXPECT_EQ(host.runtime->PlayerNameOf(99), "");
}

}  // namespace
}  // namespace arena
