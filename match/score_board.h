#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace arena {

// The score board as players read it. The server sends it as text, one line per player in its
// client order ("玩家 <name>      总得分 <score> \n"); here the lines become rows, best score
// first, shown as a column of ranked names beside a column of scores.
class ScoreBoard {
public:
    static constexpr std::string_view kNamePrefix = "玩家 ";
    static constexpr std::string_view kScorePrefix = "      总得分 ";
    static constexpr std::string_view kLineEnd = " \n";
    // Rows shown; beyond them the last line counts the players left out.
    static constexpr std::size_t kShownRows = 10;

    struct Row {
        std::string name;
        std::int32_t score = 0;
        int rank = 1;  // equal scores share a rank
    };

    // One line of the text the server sends.
    static std::string Line(std::string_view name, std::int32_t score);

    // Lines that are not board lines are left out; equal scores keep the server's order.
    explicit ScoreBoard(std::string_view text);

    const std::vector<Row>& Rows() const { return m_Rows; }
    // "1  name" per shown row, one a line.
    std::string Names() const;
    // The scores of the same rows, one a line.
    std::string Scores() const;

private:
    std::size_t FullRows() const;

    std::vector<Row> m_Rows;
};

}  // namespace arena
