/*
 * Checks how MapGrid::Placements turns rows of comma-separated cell codes into placed pieces:
 * which codes yield objects, where a cell's row and column put them, and how one code yields five.
 * The tests build their map with Grid, one string per row, and read the placements back in row
 * order.
 */
#include <gtest/gtest.h>

#include "scene_flow/map_grid.h"

namespace arena {
namespace {

using Piece = MapGrid::Piece;

MapInfo Grid(std::vector<std::string> rows) {
    MapInfo map;
    map.mapArray = std::move(rows);
    return map;
}

TEST(MapGrid, CellCodesAreTrimmedAndMatchedExactly) {
    struct Case {
        std::string cell;
        std::size_t placements;
    };
    const std::vector<Case> cases = {
        {"1", 1}, {" 1 ", 1}, {"\t3", 1}, {"5", 1}, {"7", 1}, {"11", 5},
        {"01", 0}, {"0", 0}, {"2", 0}, {"", 0}, {"1 1", 0}, {"111", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MapGrid::Placements(Grid({c.cell})).size(), c.placements) << "cell '" << c.cell << "'";
    }
}

TEST(MapGrid, CellsLandWhereTheirRowAndColumnSay) {
    const auto placements = MapGrid::Placements(Grid({"0,0,0,0,0,0,0,0,0,0,0,0,1", "", ",3,", "5", "7"}));
    ASSERT_EQ(placements.size(), 4u);
    EXPECT_EQ(placements[0].piece, Piece::Box1);
    // Column 12 gives x = 12 - 6 and row 0 gives z = 6 - 0; this piece then adds 0.35 to both.
    EXPECT_EQ(placements[0].position, glm::vec3(6.35f, 0.3f, 6.35f)) << "row 0, column 12, set off by 0.35";
    EXPECT_EQ(placements[1].piece, Piece::Box2);
    // Column 1 and row 2 give x = 1 - 6 and z = 6 - 2, so the empty row above still takes a row.
    EXPECT_EQ(placements[1].position, glm::vec3(-5.0f, 0.35f, 4.0f)) << "empty cells still take a column";
    EXPECT_EQ(placements[2].piece, Piece::Tree2);
    EXPECT_EQ(placements[2].position, glm::vec3(-6.0f, 0.0f, 3.0f));
    EXPECT_EQ(placements[3].piece, Piece::Barrier);
    EXPECT_EQ(placements[3].eulerDegrees, glm::vec3(0.0f, 90.0f, 0.0f));
}

TEST(MapGrid, ACrystalCellStacksFiveObjectsOnOnePoint) {
    const auto placements = MapGrid::Placements(Grid({"", "", "", "", "", "", "", "", "0,0,0,0,0,0,11"}));
    ASSERT_EQ(placements.size(), 5u);
    EXPECT_EQ(placements[0].piece, Piece::Crystal1);
    const std::vector<float> turns = {0.0f, 90.0f, 180.0f, -90.0f};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(placements[i].position, glm::vec3(0.0f, 0.0f, -2.0f));
        if (i == 0) continue;
        EXPECT_EQ(placements[i].piece, Piece::Crystal2);
        // The first object is the Crystal1, so the turns of the other four start at index 1.
        EXPECT_EQ(placements[i].eulerDegrees.y, turns[i - 1]);
    }
}

}  // namespace
}  // namespace arena
