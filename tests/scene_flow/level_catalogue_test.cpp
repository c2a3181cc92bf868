/*
 * Tests how the level catalogue is read and what the shipped one contains. The fixture tests
 * launch the handler on small made-up catalogues and check level lookup, line breaks inside rows
 * and the refusal of bad files. The shipped-catalogue tests need no engine: they parse the real
 * file, turn each level into placements through MapGrid and check the layout cell by cell.
 */
#include <algorithm>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/data_folder.h"
#include "scene_flow/map_grid.h"
#include "tests/scene_flow/handler_fixture.h"

namespace arena {
namespace {

using testing::HandlerFixture;

TEST_F(HandlerFixture, LevelsAreFoundByPositionNotById) {
    Launch();
    Handler().SetLevel(1);
    EXPECT_EQ(Handler().GetMap().name, "L1");
    EXPECT_EQ(Handler().GetMap().id, 100);
    Handler().SetLevel(35);
    EXPECT_EQ(Handler().GetMap().name, "L35");
    EXPECT_EQ(Handler().GetMap().mapArray, std::vector<std::string>{"35"});
}

TEST_F(HandlerFixture, ALevelOutsideTheCatalogueBuildsAnEmptyArena) {
    Launch();
    // Levels count from 1, so these are one below the first, one past the last of 35, and a
    // negative number. Each logs one error and gives an empty map instead of stopping the game.
    for (const int level : {0, 36, -4}) {
        Handler().SetLevel(level);
        EXPECT_TRUE(Handler().GetMap().mapArray.empty());
    }
    EXPECT_EQ(m->log->Count(LogLevel::Error), 3);
    EXPECT_TRUE(m->log->Contains("Level 36 is not in the level catalogue (35 levels); the arena stays empty"));
}

TEST_F(HandlerFixture, RowsWrittenAcrossLinesReadAsOneRow) {
    // The raw line break sits inside a quoted string, which strict JSON forbids, so this parses
    // only if breaks are removed first. The row then reads "1,0,3", and the four numbers of both
    // rows give three placements.
    Launch("{\"mapInfo\":[{\"id\":1,\"type\":1,\"name\":\"a\",\"mapArray\":[\"1,0,\r\n3\",\n\"5\"]}]}");
    const MapInfo& map = Handler().GetMap();
    ASSERT_EQ(map.mapArray.size(), 2u);
    EXPECT_EQ(map.mapArray[0], "1,0,3");
    EXPECT_EQ(MapGrid::Placements(map).size(), 3u);
    // A short catalogue is reported, but the launch goes on and its one level can be used.
    EXPECT_TRUE(m->log->Contains("Level catalogue " + (dataRoot / "TextData/Map.txt").string() +
                                 " holds 1 levels; a full game needs 35"));
}

TEST_F(HandlerFixture, ABadCatalogueStopsTheLaunchWithOneClearLine) {
    struct Case {
        std::optional<std::string> text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "Cannot read "},
        {"{\"mapInfo\": [\n{\"id\": 1,, }]}", "is not valid JSON at byte 23 (line 2, column 10): syntax error"},
        {"", "is not valid JSON at byte 0 (line 1, column 1): "},
        {"{\"mapInfo\": 3}", "does not hold a level list: "},
        {"{\"mapInfo\": [{\"id\": 1}]}", "does not hold a level list: "},
    };
    for (const Case& c : cases) {
        Launch(c.text);
        EXPECT_TRUE(m->engine->QuitRequested());
        EXPECT_EQ(m->engine->ExitCode(), SceneTransitionHandler::kBadCatalogueExitCode);
        // Each round launches a new engine with its own log, so the count starts from zero again.
        EXPECT_EQ(m->log->Count(LogLevel::Error), 1);
        EXPECT_TRUE(m->log->ContainsSubstring(c.expected)) << c.expected;
        EXPECT_TRUE(m->log->ContainsSubstring((dataRoot / "TextData/Map.txt").string()));
        TearDown();
    }
}

// Returns an empty list when the file cannot be read, so callers must check the size before
// looping, or their checks would pass without looking at a level. Line breaks are dropped before
// parsing because rows may be broken inside their strings; malformed text makes parse throw, which
// fails the test.
MapList ShippedLevels() {
    const auto text = DataFolder(ARENA_DATA_DIR).ReadWholeFile("/TextData/Map.txt").text;
    if (!text) return {};
    std::string stripped;
    for (const char c : *text) {
        if (c != '\r' && c != '\n') stripped.push_back(c);
    }
    return nlohmann::json::parse(stripped).get<MapList>();
}

// The shipped catalogue: what every level must keep free and hold.
TEST(ShippedCatalogue, HasThirtyFiveFairLevels) {
    const MapList list = ShippedLevels();
    ASSERT_EQ(list.mapInfo.size(), 35u);
    for (std::size_t level = 0; level < list.mapInfo.size(); ++level) {
        const MapInfo& map = list.mapInfo[level];
        ASSERT_EQ(map.mapArray.size(), 13u) << "level " << level + 1;
        int crystals = 0;
        for (const MapGrid::Placement& placement : MapGrid::Placements(map)) {
            // Undoes the grid layout, whose middle cell, row 6 and column 6, lies at the origin: x
            // = -6 is column 0, z = 6 is row 0 and z = -6 is row 12. Rounding comes first, so a
            // tiny float error cannot shift a piece into the next cell.
            const int column = static_cast<int>(std::lround(placement.position.x)) + 6;
            const int row = 6 - static_cast<int>(std::lround(placement.position.z));
            // Rows 11 and 12 in the middle five columns must stay free for players, and three
            // cells of the top row for enemies. A crystal in row 11 is thus allowed only outside
            // columns 4 to 8.
            const bool playerStart = row >= 11 && column >= 4 && column <= 8;
            const bool enemyEntry = row == 0 && (column == 1 || column == 6 || column == 11);
            EXPECT_FALSE(playerStart || enemyEntry) << "level " << level + 1 << " row " << row << " column " << column;
            if (placement.piece == MapGrid::Piece::Crystal1) {
                ++crystals;
                EXPECT_GE(row, 8);
                EXPECT_LE(row, 11);
            }
        }
        EXPECT_EQ(crystals, 1) << "level " << level + 1;
    }
}

// A character's first shot or straight walk from its spawn cell (rows 11 and 12, columns 4
// to 8) along a row, column or diagonal never reaches the crystal to protect: only a steel
// box or a barrier stops a shot, so one of them must stand in between.
TEST(ShippedCatalogue, NoSpawnCellHasAnOpenLineToTheCrystal) {
    const MapList list = ShippedLevels();
    ASSERT_EQ(list.mapInfo.size(), 35u);
    for (std::size_t level = 0; level < list.mapInfo.size(); ++level) {
        // One cell may hold several pieces (the crystal stands on a second one).
        std::multimap<std::pair<int, int>, MapGrid::Piece> cells;
        for (const MapGrid::Placement& placement : MapGrid::Placements(list.mapInfo[level])) {
            const int column = static_cast<int>(std::lround(placement.position.x)) + 6;
            const int row = 6 - static_cast<int>(std::lround(placement.position.z));
            cells.emplace(std::pair(row, column), placement.piece);
        }
        for (int spawnRow = 11; spawnRow <= 12; ++spawnRow) {
            for (int spawnColumn = 4; spawnColumn <= 8; ++spawnColumn) {
                for (int dr = -1; dr <= 1; ++dr) {
                    for (int dc = -1; dc <= 1; ++dc) {
                        if (dr == 0 && dc == 0) continue;
                        // Starts one step away from the spawn cell and runs to the edge of the 13
                        // by 13 grid. From (11, 4) with step (-1, 1) it visits (10, 5), (9, 6) and
                        // so on up to (3, 12).
                        for (int r = spawnRow + dr, c = spawnColumn + dc; r >= 0 && r < 13 && c >= 0 && c < 13;
                             r += dr, c += dc) {
                            // A free cell gives an empty range, so both checks are false and the
                            // walk goes on.
                            const auto [first, last] = cells.equal_range({r, c});
                            const auto holds = [&](MapGrid::Piece piece) {
                                return std::any_of(first, last, [piece](const auto& cell) { return cell.second == piece; });
                            };
                            // The blocker is tested before the crystal, so a crystal sharing its
                            // cell with a steel box or barrier counts as covered. Other pieces do
                            // not end the walk.
                            if (holds(MapGrid::Piece::Box2) || holds(MapGrid::Piece::Barrier)) break;
                            EXPECT_FALSE(holds(MapGrid::Piece::Crystal1))
                                << "level " << level + 1 << ": spawn cell (" << spawnRow << ", " << spawnColumn
                                << ") along (" << dr << ", " << dc << ")";
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace arena
