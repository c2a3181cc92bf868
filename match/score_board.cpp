/*
 * Writes a player's score as a line of text and turns such lines back into a ranked board. The
 * constructor parses, sorts and ranks once; Names and Scores then print the same rows, so their
 * lines stand side by side. Lines that do not fit the format are dropped without an error.
 */
#include "match/score_board.h"

#include <algorithm>
#include <charconv>

namespace arena {

std::string ScoreBoard::Line(std::string_view name, std::int32_t score) {
    std::string line(kNamePrefix);
    line += name;
    line += kScorePrefix;
    line += std::to_string(score);
    line += kLineEnd;
    return line;
}

ScoreBoard::ScoreBoard(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.starts_with(kNamePrefix) || !line.ends_with(' ')) continue;
        line.remove_prefix(kNamePrefix.size());
        line.remove_suffix(1);
        // From the right: a name may hold the score's words itself.
        const std::size_t split = line.rfind(kScorePrefix);
        if (split == std::string_view::npos) continue;
        const std::string_view digits = line.substr(split + kScorePrefix.size());
        Row row;
        const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), row.score);
        // The digits must be used up to the end: "12x" is dropped, and so is a number too large
        // for the score.
        if (error != std::errc() || at != digits.data() + digits.size()) continue;
        row.name = std::string(line.substr(0, split));
        m_Rows.push_back(std::move(row));
    }
    std::stable_sort(m_Rows.begin(), m_Rows.end(), [](const Row& a, const Row& b) { return a.score > b.score; });
    // Equal scores share a rank and the next one skips: after a first row of 50, the scores 40,
    // 40, 10 rank 2, 2, 4.
    for (std::size_t i = 1; i < m_Rows.size(); ++i) {
        m_Rows[i].rank = m_Rows[i].score == m_Rows[i - 1].score ? m_Rows[i - 1].rank : static_cast<int>(i) + 1;
    }
}

// A board that is too long gives up its last line to the "... +" note: one row over kShownRows
// leaves two rows out, and Names ends in "... +2".
std::size_t ScoreBoard::FullRows() const {
    return m_Rows.size() <= kShownRows ? m_Rows.size() : kShownRows - 1;
}

std::string ScoreBoard::Names() const {
    std::string names;
    for (std::size_t i = 0; i < FullRows(); ++i) {
        if (i > 0) names += '\n';
        names += std::to_string(m_Rows[i].rank) + "  " + m_Rows[i].name;
    }
    if (FullRows() < m_Rows.size()) names += "\n... +" + std::to_string(m_Rows.size() - FullRows());
    return names;
}

std::string ScoreBoard::Scores() const {
    std::string scores;
    for (std::size_t i = 0; i < FullRows(); ++i) {
        if (i > 0) scores += '\n';
        scores += std::to_string(m_Rows[i].score);
    }
    return scores;
}

}  // namespace arena
