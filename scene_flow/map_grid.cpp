/*
 * Turns a level's comma-separated text rows into a flat list of pieces with positions and
 * rotations. Placements splits each row and counts rows and columns; AddCell maps one cell's code
 * to zero or more entries appended to the shared list.
 */
#include "scene_flow/map_grid.h"

namespace arena {

namespace {
std::string_view Trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}
}  // namespace

std::vector<MapGrid::Placement> MapGrid::Placements(const MapInfo& map) {
    std::vector<Placement> placements;
    for (std::size_t row = 0; row < map.mapArray.size(); ++row) {
        const std::string_view line = map.mapArray[row];
        int column = 0;
        std::size_t begin = 0;
        // Runs once per cell, including the last one, which has no comma after it. The row "1,,3"
        // gives columns 0, 1 and 2; the empty middle cell places nothing but still advances the
        // column.
        for (;;) {
            const std::size_t comma = line.find(',', begin);
            const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
            AddCell(line.substr(begin, end - begin), static_cast<int>(row), column, placements);
            if (comma == std::string_view::npos) break;
            begin = comma + 1;
            ++column;
        }
    }
    return placements;
}

void MapGrid::AddCell(std::string_view cell, int row, int column, std::vector<Placement>& out) {
    const std::string_view code = Trim(cell);
    // Cell (6, 6) is the origin; row 0, column 0 lies at x = -6, z = 6.
    const float x = static_cast<float>(column - 6);
    const float z = static_cast<float>(6 - row);
    if (code == "1") {
        out.push_back({Piece::Box1, {x + 0.35f, 0.3f, z + 0.35f}, {0.0f, 0.0f, 0.0f}});
    } else if (code == "3") {
        out.push_back({Piece::Box2, {x, 0.35f, z}, {0.0f, 0.0f, 0.0f}});
    } else if (code == "5") {
        out.push_back({Piece::Tree2, {x, 0.0f, z}, {0.0f, 0.0f, 0.0f}});
    } else if (code == "7") {
        out.push_back({Piece::Barrier, {x, 0.35f, z}, {0.0f, 90.0f, 0.0f}});
    } else if (code == "11") {
        out.push_back({Piece::Crystal1, {x, 0.0f, z}, {0.0f, 0.0f, 0.0f}});
        // One "11" cell yields five placements: a Crystal1 and four Crystal2 pieces at the same
        // spot, a quarter turn apart.
        for (const float turn : {0.0f, 90.0f, 180.0f, -90.0f}) {
            out.push_back({Piece::Crystal2, {x, 0.0f, z}, {0.0f, turn, 0.0f}});
        }
    }
}

}  // namespace arena
