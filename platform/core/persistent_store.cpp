/*
 * Keeps integers in memory and saves them as a JSON object. The first access loads the file; after
 * that, reads are answered from the map, while each change is also recorded and handed to the
 * background writer as a merge over the file's current content. A failed write surfaces later,
 * when the next save or flush collects the writer's error.
 */
#include "platform/core/persistent_store.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/log.h"

namespace arena {

namespace {
constexpr const char* kFileName = "prefs.json";
}  // namespace

// A memory-only store counts as loaded from the start, so EnsureLoaded never opens the file for
// it.
PersistentStore::PersistentStore(std::filesystem::path directory, Log& log, bool persistent)
    : m_Directory(std::move(directory)),
      m_File(m_Directory / kFileName),
      m_Log(log),
      m_Persistent(persistent),
      m_Loaded(!persistent),
      m_Writer(m_File, true) {}

PersistentStore::~PersistentStore() { Flush(); }

void PersistentStore::Flush() {
    if (!m_Persistent) return;
    // Flushing comes first, so that a failure of the last pending write is among the errors taken
    // next.
    m_Writer.Flush();
    ReportWriteErrors(m_Writer.TakeError());
}

std::filesystem::path PersistentStore::DefaultDirectory(const std::string& application) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::filesystem::path(xdg) / application;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / application;
    }
    // With neither variable set, the data goes into a hidden folder of the working directory.
    return std::filesystem::current_path() / ("." + application);
}

void PersistentStore::EnsureLoaded() {
    if (m_Loaded) return;
    // Set before reading, so a missing or unreadable file is tried only once.
    m_Loaded = true;
    // Another store of this process may still be writing the file.
    BackgroundFileWriter::FlushWritesOf(m_File);
    std::ifstream in(m_File, std::ios::binary);
    if (!in) return;  // no file yet: an empty store
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, malformed text gives a discarded value, which fails the object
    // test below.
    const nlohmann::json parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (!parsed.is_object()) {
        m_Log.Error("Persistent store " + m_File.string() + " is unreadable; starting empty");
        return;
    }
    for (const auto& [key, value] : parsed.items()) {
        if (value.is_number_integer()) m_Values[key] = value.get<int>();
    }
}

bool PersistentStore::HasKey(const std::string& key) {
    EnsureLoaded();
    return m_Values.contains(key);
}

int PersistentStore::GetInt(const std::string& key, int fallback) {
    EnsureLoaded();
    const auto found = m_Values.find(key);
    return found == m_Values.end() ? fallback : found->second;
}

void PersistentStore::SetInt(const std::string& key, int value) {
    EnsureLoaded();
    m_Values[key] = value;
    m_Changes[key] = value;
    // A plain set must win even over a larger stored value, so an earlier raise of this key no
    // longer counts.
    m_Raised.erase(key);
    Save();
}

void PersistentStore::RaiseInt(const std::string& key, int value) {
    EnsureLoaded();
    const auto known = m_Values.find(key);
    if (known != m_Values.end() && known->second >= value) return;
    m_Values[key] = value;
    m_Changes[key] = value;
    m_Raised.insert(key);
    Save();
}

void PersistentStore::DeleteKey(const std::string& key) {
    EnsureLoaded();
    if (m_Values.erase(key) == 0) return;
    // The empty optional records the deletion; without it the merge would keep the key found in
    // the file.
    m_Changes[key] = std::nullopt;
    m_Raised.erase(key);
    Save();
}

void PersistentStore::Save() {
    if (!m_Persistent) return;
    ReportWriteErrors(m_Writer.TakeError());
    // The changes are captured by copy because the merge runs later on the writer's thread, while
    // this store may go on changing its own maps.
    m_Writer.Update([changes = m_Changes, raised = m_Raised](const std::string& current) {
        return Merge(current, changes, raised);
    });
}

std::string PersistentStore::Merge(const std::string& current, const std::map<std::string, std::optional<int>>& changes,
                                   const std::set<std::string>& raised) {
    std::map<std::string, int> values;
    const nlohmann::json parsed = nlohmann::json::parse(current, nullptr, false);
    if (parsed.is_object()) {
        for (const auto& [key, value] : parsed.items()) {
            if (value.is_number_integer()) values[key] = value.get<int>();
        }
    }
    for (const auto& [key, value] : changes) {
        if (!value) {
            values.erase(key);
            continue;
        }
        const auto stored = values.find(key);
        // Another process may have stored more since the load: raising to 7 over a stored 9 keeps
        // 9, while raising to 12 writes 12.
        if (raised.contains(key) && stored != values.end() && stored->second > *value) continue;
        values[key] = *value;
    }
    return nlohmann::json(values).dump(2) + "\n";
}

void PersistentStore::ReportWriteErrors(std::error_code error) {
    if (error) m_Log.Error("Cannot write persistent store " + m_File.string() + ": " + error.message());
}

}  // namespace arena
