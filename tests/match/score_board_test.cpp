/*
 * Feeds the board the server's text, one line per player, and compares the ranking it makes of it.
 * The board parses the text on construction and gives back two multi-line strings, names with
 * their ranks and bare scores, which are meant to be read side by side. Most inputs are built with
 * the same line function that defines the layout, and a separate test pins that layout literally.
 */
#include "match/score_board.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace arena {
namespace {

// Each board line brings its own line break, so the lines are joined without a separator.
std::string Lines(std::initializer_list<std::pair<const char*, int>> players) {
    std::string text;
    for (const auto& [name, score] : players) text += ScoreBoard::Line(name, score);
    return text;
}

struct BoardCase {
    const char* what;
    std::string text;
    std::string names;
    std::string scores;
    // GoogleTest finds this by argument lookup and prints the case's description in place of its
    // raw bytes.
    friend void PrintTo(const BoardCase& c, std::ostream* out) { *out << c.what; }
};

class ScoreBoardTest : public ::testing::TestWithParam<BoardCase> {};

TEST_P(ScoreBoardTest, RowsAreRankedBestFirst) {
    const ScoreBoard board(GetParam().text);
    EXPECT_EQ(board.Names(), GetParam().names) << GetParam().what;
    EXPECT_EQ(board.Scores(), GetParam().scores) << GetParam().what;
}

// Scores rise with the index, so the ranking must turn the order round: of 12 players P11 comes
// first with 55 and P0 last with 0.
std::string ManyPlayers(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += ScoreBoard::Line(std::string("P").append(std::to_string(i)), i * 5);
    return text;
}

// One good line among a stray line, a line without a number and one without the score's words.
std::string Mixed() {
    std::string text = "garbage\n";
    text += Lines({{"Ann", 5}});
    text += "玩家 Bo      总得分 lots \n玩家 Cy 7 \n";
    return text;
}

// Ranks skip after a tie, as in 1, 2, 2, 4. Ten players fill ten rows, but with 12 the tenth row
// becomes a count of the other 12 - 9 = 3 and has no score beside it.
INSTANTIATE_TEST_SUITE_P(
    Boards, ScoreBoardTest,
    ::testing::Values(
        BoardCase{"empty", "", "", ""},
        BoardCase{"one player", Lines({{"Player 0", 15}}), "1  Player 0", "15"},
        BoardCase{"the server's order is not the ranking", Lines({{"Ann", 5}, {"Bo", 20}, {"Cy", 10}}),
                  "1  Bo\n2  Cy\n3  Ann", "20\n10\n5"},
        BoardCase{"equal scores share a rank and keep the server's order", Lines({{"Ann", 10}, {"Bo", 20}, {"Cy", 10}, {"Di", 0}}),
                  "1  Bo\n2  Ann\n2  Cy\n4  Di", "20\n10\n10\n0"},
        BoardCase{"a name with the board's own words in it", Lines({{"玩家 x      总得分 99", 5}}), "1  玩家 x      总得分 99", "5"},
        BoardCase{"a negative score", Lines({{"Ann", -5}, {"Bo", 0}}), "1  Bo\n2  Ann", "0\n-5"},
        BoardCase{"lines that are not board lines are left out",
                  Mixed(),
                  "1  Ann", "5"},
        BoardCase{"more players than rows: the last row counts the rest", ManyPlayers(12),
                  "1  P11\n2  P10\n3  P9\n4  P8\n5  P7\n6  P6\n7  P5\n8  P4\n9  P3\n... +3",
                  "55\n50\n45\n40\n35\n30\n25\n20\n15"},
        BoardCase{"exactly as many players as rows", ManyPlayers(10),
                  "1  P9\n2  P8\n3  P7\n4  P6\n5  P5\n6  P4\n7  P3\n8  P2\n9  P1\n10  P0",
                  "45\n40\n35\n30\n25\n20\n15\n10\n5\n0"}));

// Spelled out in full, down to the space before the line break, because cases built through the
// same function would follow a change of layout unnoticed.
TEST(ScoreBoardLine, IsTheServersLineLayout) {
    EXPECT_EQ(ScoreBoard::Line("Player 1", 20), "玩家 Player 1      总得分 20 \n");
}

}  // namespace
}  // namespace arena
