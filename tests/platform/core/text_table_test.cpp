/*
 * Checks TextTable, which looks up and formats texts by id from a JSON file per language.
 * TablesFolder writes small tables to a temporary folder, and a ManualEngine given that folder
 * starts with its "zh" table loaded. Tests then read texts, load other languages over it and count
 * the errors logged. A load either replaces the texts or is refused and leaves them as they were.
 */
#include "platform/core/text_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

// A data folder of the test's own with the given tables.
struct TablesFolder {
    // Takes pairs of a language and the raw JSON for it, which may be malformed on purpose, and
    // writes them to lang/<language>.json.
    explicit TablesFolder(std::initializer_list<std::pair<const char*, const char*>> tables) {
        root = std::filesystem::temp_directory_path() /
               ("arena-texts-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "lang");
        for (const auto& [language, json] : tables) std::ofstream(root / "lang" / (std::string(language) + ".json")) << json;
    }
    ~TablesFolder() { std::filesystem::remove_all(root); }
    std::filesystem::path root;
};

TEST(TextTableTest, LooksTextsUpInTheChosenLanguageAndFillsInValues) {
    TablesFolder folder({{"zh", R"({"hud.level": "第{0}关", "menu.quit": "退出游戏", "language.name": "中文"})"},
                         {"en", R"({"hud.level": "Level {0} of {1}", "menu.quit": "Quit", "language.name": "English"})"}});
    // Declared after the folder, so the engine is gone before the folder is deleted.
    testing::ManualEngine world(folder.root);
    TextTable& texts = TextTable::Of(*world.engine);
    EXPECT_EQ(texts.Language(), "zh") << "the default language";
    EXPECT_EQ(texts.Get("menu.quit"_text), "退出游戏");
    EXPECT_EQ(texts.Format("hud.level"_text, {"3"}), "第3关");
    const int revision = texts.Revision();

    ASSERT_TRUE(texts.Load(TextTable::Folder(*world.engine), "en", world.engine->GetLog()));
    // The revision goes up by one with a successful load, so its change shows that the texts were
    // replaced.
    EXPECT_EQ(texts.Revision(), revision + 1);
    EXPECT_EQ(texts.Get("menu.quit"_text), "Quit");
    // Inserted values are not searched for placeholders again: with "{1}" and "x" the result is
    // "Level {1} of x", not "Level x of x". A placeholder without a value stays as written.
    const struct {
        std::vector<std::string> values;
        const char* shown;
    } fills[] = {{{"2", "9"}, "Level 2 of 9"}, {{"{1}", "x"}, "Level {1} of x"}, {{"2"}, "Level 2 of {1}"}, {{}, "Level {0} of {1}"}};
    for (const auto& fill : fills) EXPECT_EQ(texts.Format("hud.level"_text, fill.values), fill.shown);
    // The languages come from the file names without their extension, in alphabetical order.
    EXPECT_EQ(TextTable::Available(TextTable::Folder(*world.engine)), (std::vector<std::string>{"en", "zh"}));
    EXPECT_EQ(world.log->Count(LogLevel::Error), 0);
}

TEST(TextTableTest, AMissingTextShowsItsIdAndIsLoggedOnce) {
    TablesFolder folder({{"zh", R"({"menu.quit": "退出游戏"})"}});
    testing::ManualEngine world(folder.root);
    TextTable& texts = TextTable::Of(*world.engine);
    EXPECT_EQ(texts.Get("menu.nothing"_text), "menu.nothing");
    EXPECT_EQ(texts.Format("menu.nothing"_text, {"1"}), "menu.nothing");
    // Get and Format both missed the same id, and only the first miss was logged.
    EXPECT_EQ(world.log->Count(LogLevel::Error), 1);
}

TEST(TextTableTest, ABadTableIsRefusedAndTheTextsInUseStay) {
    TablesFolder folder({{"zh", R"({"menu.quit": "退出游戏"})"},
                         {"broken", R"({"menu.quit": "Quit", )"},
                         {"nested", R"({"menu": {"quit": "Quit"}})"},
                         {"list", R"(["Quit"])"},
                         {"empty", "{}"}});
    testing::ManualEngine world(folder.root);
    TextTable& texts = TextTable::Of(*world.engine);
    // These fail in different ways: JSON that is cut off, a text that is an object, a list at the
    // top, a table with no texts, and a language with no file.
    for (const char* language : {"broken", "nested", "list", "empty", "missing"}) {
        EXPECT_FALSE(texts.Load(TextTable::Folder(*world.engine), language, world.engine->GetLog())) << language;
        EXPECT_EQ(texts.Language(), "zh") << language;
        EXPECT_EQ(texts.Get("menu.quit"_text), "退出游戏") << language;
    }
    // One error for each refused load; the lookups in between find their text and add none.
    EXPECT_EQ(world.log->Count(LogLevel::Error), 5);
}

TEST(TextTableTest, AnEngineWithoutTablesOfItsOwnShowsTheGamesTexts) {
    testing::ManualEngine world;
    TextTable& texts = TextTable::Of(*world.engine);
    EXPECT_EQ(texts.Language(), TextTable::kDefaultLanguage);
    // Without a folder argument the engine must still find tables, so this depends on the game's
    // own default language being present and loading without an error.
    EXPECT_FALSE(texts.Texts().empty());
    EXPECT_EQ(world.log->Count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace arena
