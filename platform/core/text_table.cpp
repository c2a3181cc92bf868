/*
 * Loads one language's texts from a JSON file and looks them up by id, falling back to the id
 * itself. Of lazily loads the default language for an engine, Load reads and parses a file before
 * replacing anything, and Get and Format serve the result. The revision doubles as the marker that
 * a first load was tried, and the set of missing ids limits logging to once per id and table.
 */
#include "platform/core/text_table.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/core/data_folder.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace arena {

TextTable& TextTable::Of(Engine& engine) {
    TextTable& table = engine.PerEngine<TextTable>();
    // Revision 0 means no load has succeeded or been given up on yet, so later calls skip the file
    // work.
    if (table.m_Revision == 0 && !table.Load(Folder(engine), kDefaultLanguage, engine.GetLog())) {
        // Without any table the ids show; one failed load is enough.
        table.m_Revision = 1;
        table.m_Log = &engine.GetLog();
    }
    return table;
}

DataFolder TextTable::Folder(Engine& engine) {
    // A data folder without texts (one holding only levels, or none at all) still shows the
    // game's own.
    std::error_code error;
    const bool own = !engine.GetData().Root().empty() && std::filesystem::is_directory(engine.GetData().Root() / "lang", error);
    return own ? engine.GetData() : DataFolder(DataFolder::Locate({}));
}

std::vector<std::string> TextTable::Available(const DataFolder& data) {
    std::vector<std::string> languages;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(data.Root() / "lang", error)) {
        if (entry.path().extension() == ".json") languages.push_back(entry.path().stem().string());
    }
    std::sort(languages.begin(), languages.end());
    return languages;
}

std::map<std::string, std::string, std::less<>> TextTable::Parse(std::string_view json, std::string& error) {
    // With exceptions off, malformed JSON yields a discarded value, which is not an object and so
    // takes the same error path.
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (!document.is_object()) {
        error = "not a JSON object";
        return {};
    }
    std::map<std::string, std::string, std::less<>> texts;
    for (const auto& [id, text] : document.items()) {
        if (!text.is_string()) {
            error = "the text of " + id + " is not a string";
            return {};
        }
        texts.emplace(id, text.get<std::string>());
    }
    return texts;
}

bool TextTable::Load(const DataFolder& data, const std::string& language, Log& log) {
    m_Log = &log;
    const std::string file = "/lang/" + language + ".json";
    const DataFolder::ReadResult read = data.ReadWholeFile(file);
    if (!read.text) {
        log.Error("Cannot read the texts " + read.error);
        return false;
    }
    // An empty object parses without setting an error, so this initial text becomes the logged
    // reason.
    std::string error = "no texts";
    auto texts = Parse(*read.text, error);
    if (texts.empty()) {
        log.Error("Cannot use the texts " + data.FullPath(file).string() + ": " + error);
        return false;
    }
    m_Texts = std::move(texts);
    m_Language = language;
    // Gaps belong to the table just replaced; clearing them lets the new language report its own.
    m_Missing.clear();
    ++m_Revision;
    return true;
}

// The reference points into m_Texts or m_Missing, so it must not be kept across a successful Load,
// which replaces both.
const std::string& TextTable::Get(TextId id) const {
    if (const auto found = m_Texts.find(id.id); found != m_Texts.end()) return found->second;
    auto [missing, added] = m_Missing.emplace(id.id);
    // Without any table the one line about the table says it all.
    if (added && m_Log != nullptr && !m_Texts.empty()) m_Log->Error("No text for " + *missing + " in the " + m_Language + " table");
    return *missing;
}

std::string TextTable::Format(TextId id, const std::vector<std::string>& values) const {
    const std::string& pattern = Get(id);
    std::string text;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const std::size_t close = pattern[at] == '{' ? pattern.find('}', at) : std::string::npos;
        // Accepts one or two characters between the braces, so stoi below cannot overflow; "{}"
        // and "{100}" stay as written.
        if (close != std::string::npos && close > at + 1 && close - at <= 3) {
            const std::string number = pattern.substr(at + 1, close - at - 1);
            if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                const auto index = static_cast<std::size_t>(std::stoi(number));
                if (index < values.size()) {
                    text += values[index];
                    // Resumes after the brace, so braces inside an inserted value are not
                    // expanded. With one value "Bo", "Hi {0} {1}" gives "Hi Bo {1}", as index 1
                    // has no value.
                    at = close;
                    continue;
                }
            }
        }
        text += pattern[at];
    }
    return text;
}

}  // namespace arena
