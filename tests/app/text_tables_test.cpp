// The game's language tables against each other, against the code that looks texts up and
// against the font atlas.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "app/game_glyphs.h"
#include "platform/core/data_folder.h"
#include "platform/core/text_table.h"
#include "tests/support/code_points.h"

namespace arena {
namespace {

using Texts = std::map<std::string, std::string, std::less<>>;

// Loads a table for each language the data folder offers. A file that cannot be read still gets an
// entry, an empty one, and an empty table counts as a failure that names the language and the
// reason.
std::map<std::string, Texts> GameTables() {
    const DataFolder data(ARENA_DATA_DIR);
    std::map<std::string, Texts> tables;
    for (const std::string& language : TextTable::Available(data)) {
        const DataFolder::ReadResult read = data.ReadWholeFile("/lang/" + language + ".json");
        std::string error;
        tables[language] = read.text ? TextTable::Parse(*read.text, error) : Texts{};
        EXPECT_FALSE(tables[language].empty()) << language << ": " << read.error << error;
    }
    return tables;
}

// Every id written "..."_text in the sources of the game and engine folders, with a file using it.
std::map<std::string, std::string> IdsInTheCode() {
    // Line by line: a pattern run over a whole file recurses as deep as the text between quotes.
    const std::regex lookup(R"re("([^"\\]+)"_text)re");
    std::map<std::string, std::string> ids;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ARENA_SOURCE_DIR)) {
        const std::filesystem::path relative = std::filesystem::relative(entry.path(), ARENA_SOURCE_DIR);
        // The first part of the relative path decides: tests/a.cpp is left out, while
        // app/tests/a.cpp is scanned. Folders left out are still walked, and their files are
        // passed over one by one.
        const std::string top = relative.begin()->string();
        if (top == "tests" || top == "bench" || top == "fuzz" || top == "tools" || top == "data" || top.starts_with(".") ||
            top.starts_with("build")) {
            continue;
        }
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            // The closing quote and _text must touch and stand on one line with the id, so
            // "abc"_text adds abc. A lookup inside a comment counts as well.
            for (auto match = std::sregex_iterator(line.begin(), line.end(), lookup); match != std::sregex_iterator(); ++match) {
                // emplace keeps the first file met for an id, so a failure names one user of the
                // id, not all of them.
                ids.emplace((*match)[1].str(), relative.string());
            }
        }
    }
    return ids;
}

// Collects placeholders such as {0} or {12} as a set, so order and repetition do not count. "{1}
// of {0}" and "{0}, {1}, {0}" give the same set, which leaves a translation free to reorder its
// values.
std::set<std::string> Slots(const std::string& text) {
    static const std::regex slot(R"(\{[0-9]+\})");
    std::set<std::string> slots;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), slot); match != std::sregex_iterator(); ++match) {
        slots.insert(match->str());
    }
    return slots;
}

TEST(TextTablesTest, ChineseAndEnglishHaveTheSameIdsWithTheSameValuesToFillIn) {
    const std::map<std::string, Texts> tables = GameTables();
    ASSERT_TRUE(tables.count("zh") && tables.count("en"));
    const Texts& reference = tables.at(TextTable::kDefaultLanguage);
    for (const auto& [language, texts] : tables) {
        // This pass finds ids a language lacks and the loop after it finds ids it has in excess.
        // Both are needed for equal sets.
        for (const auto& [id, text] : reference) {
            const auto found = texts.find(id);
            if (found == texts.end()) {
                // Records the gap and goes on, so one run lists all of them. The continue keeps
                // the end iterator from being dereferenced below.
                ADD_FAILURE() << language << " lacks " << id;
                continue;
            }
            EXPECT_FALSE(found->second.empty()) << language << " " << id;
            EXPECT_EQ(Slots(found->second), Slots(text)) << language << " " << id;
        }
        for (const auto& [id, text] : texts) EXPECT_TRUE(reference.count(id)) << language << " has " << id << " only";
    }
}

TEST(TextTablesTest, EveryIdTheCodeUsesIsInEveryTableAndEveryTextIsUsed) {
    const std::map<std::string, Texts> tables = GameTables();
    const std::map<std::string, std::string> used = IdsInTheCode();
    // Without this floor, a scan that found nothing would let the first check in the loop pass
    // with nothing to compare.
    EXPECT_GT(used.size(), 100u) << "the scan found the lookups";
    for (const auto& [language, texts] : tables) {
        for (const auto& [id, file] : used) EXPECT_TRUE(texts.count(id)) << language << " lacks " << id << " used in " << file;
        // Literal lookups are all the scan sees, so a text whose id is put together at run time
        // would be reported here as unused.
        for (const auto& [id, text] : texts) EXPECT_TRUE(used.count(id)) << language << ": nothing shows " << id;
    }
}

TEST(TextTablesTest, TheFontAtlasHoldsEveryCharacterOfEveryTable) {
    // Both sides are turned into code points, because a Chinese character takes several bytes in
    // UTF-8 and single bytes could not be looked up.
    const std::u32string glyphs = testing_support::CodePoints(GameGlyphs());
    for (const auto& [language, texts] : GameTables()) {
        for (const auto& [id, text] : texts) {
            for (char32_t c : testing_support::CodePoints(text)) {
                // Characters from 0x80 up must be in the glyph list. Those below are only tested
                // for control characters: a tab, 0x09, fails and a line break passes.
                if (c >= 0x80) {
                    EXPECT_NE(glyphs.find(c), std::u32string::npos) << language << " " << id;
                } else {
                    EXPECT_TRUE(c >= 0x20 || c == U'\n') << language << " " << id << ": a control character";
                }
            }
        }
    }
}

}  // namespace
}  // namespace arena
