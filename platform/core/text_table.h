#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/data_folder.h"

namespace arena {

class Engine;
class Log;

// The stable id of a player-visible text, written "menu.quit"_text so every id the code uses
// can be found in its sources.
struct TextId {
    std::string_view id;
};

consteval TextId operator""_text(const char* id, std::size_t length) { return TextId{std::string_view(id, length)}; }

// The texts a player reads, in one language at a time: <data>/lang/<language>.json is a flat
// JSON object from text id to UTF-8 text. A text may hold {0}, {1}... for values filled in
// when it is shown.
class TextTable {
public:
    static constexpr const char* kDefaultLanguage = "zh";
    // The table's own id for the name its language calls itself, for choosing among them.
    static constexpr TextId kLanguageName = "language.name"_text;

    // The engine's table, in the default language until another is chosen.
    static TextTable& Of(Engine& engine);
    // Where the engine's tables are: its data folder, or the game's when that has none.
    static DataFolder Folder(Engine& engine);
    // The languages with a table in the data folder, in name order.
    static std::vector<std::string> Available(const DataFolder& data);

    // Reads the language's table; false, with the reason logged, when it is missing or not a
    // flat object of texts, and the texts in use stay.
    bool Load(const DataFolder& data, const std::string& language, Log& log);
    const std::string& Language() const { return m_Language; }
    // Goes up by one with every language loaded, so shown texts know to change.
    int Revision() const { return m_Revision; }

    // The text, or the id itself when the table lacks it (logged once per id).
    const std::string& Get(TextId id) const;
    // The text with {0}, {1}... replaced by the values.
    std::string Format(TextId id, const std::vector<std::string>& values) const;
    const std::map<std::string, std::string, std::less<>>& Texts() const { return m_Texts; }

    // Parses one table; empty with the reason in error when it is not a flat object of texts.
    static std::map<std::string, std::string, std::less<>> Parse(std::string_view json, std::string& error);

private:
    std::map<std::string, std::string, std::less<>> m_Texts;
    std::string m_Language;
    int m_Revision = 0;
    Log* m_Log = nullptr;
    mutable std::set<std::string, std::less<>> m_Missing;
};

}  // namespace arena
