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
    for (const int level : {0, 36, -4}) {
        Handler().SetLevel(level);
        EXPECT_TRUE(Handler().GetMap().mapArray.empty());
    }
    EXPECT_EQ(m->log->Count(LogLevel::Error), 3);
    EXPECT_TRUE(m->log->Contains("Level 36 is not in the level catalogue (35 levels); the arena stays empty"));
}

TEST_F(HandlerFixture, RowsWrittenAcrossLinesReadAsOneRow) {
    Launch("{\"mapInfo\":[{\"id\":1,\"type\":1,\"name\":\"a\",\"mapArray\":[\"1,0,\r\n3\",\n\"5\"]}]}");
    const MapInfo& map = Handler().GetMap();
    ASSERT_EQ(map.mapArray.size(), 2u);
    EXPECT_EQ(map.mapArray[0], "1,0,3");
    EXPECT_EQ(MapGrid::Placements(map).size(), 3u);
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
        EXPECT_EQ(m->log->Count(LogLevel::Error), 1);
        EXPECT_TRUE(m->log->ContainsSubstring(c.expected)) << c.expected;
        EXPECT_TRUE(m->log->ContainsSubstring((dataRoot / "TextData/Map.txt").string()));
        TearDown();
    }
}

// The shipped catalogue: what every level must keep free and hold.
TEST(ShippedCatalogue, HasThirtyFiveFairLevels) {
    const auto text = DataFolder(ARENA_DATA_DIR).ReadWholeFile("/TextData/Map.txt").text;
    ASSERT_TRUE(text);
    std::string stripped;
    for (const char c : *text) {
        if (c != '\r' && c != '\n') stripped.push_back(c);
    }
    const MapList list = nlohmann::json::parse(stripped).get<MapList>();
    ASSERT_EQ(list.mapInfo.size(), 35u);
    for (std::size_t level = 0; level < list.mapInfo.size(); ++level) {
        const MapInfo& map = list.mapInfo[level];
        ASSERT_EQ(map.mapArray.size(), 13u) << "level " << level + 1;
        int crystals = 0;
        for (const MapGrid::Placement& placement : MapGrid::Placements(map)) {
            const int column = static_cast<int>(std::lround(placement.position.x)) + 6;
            const int row = 6 - static_cast<int>(std::lround(placement.position.z));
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

}  // namespace
}  // namespace arena
