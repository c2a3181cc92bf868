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

PersistentStore::PersistentStore(std::filesystem::path directory, Log& log)
    : m_Directory(std::move(directory)), m_File(m_Directory / kFileName), m_Log(log), m_Writer(m_File, true) {}

PersistentStore::~PersistentStore() { Flush(); }

void PersistentStore::Flush() {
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
    return std::filesystem::current_path() / ("." + application);
}

void PersistentStore::EnsureLoaded() {
    if (m_Loaded) return;
    m_Loaded = true;
    // Another store of this process may still be writing the file.
    BackgroundFileWriter::FlushWritesOf(m_File);
    std::ifstream in(m_File, std::ios::binary);
    if (!in) return;  // no file yet: an empty store
    std::stringstream text;
    text << in.rdbuf();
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
    Save();
}

void PersistentStore::DeleteKey(const std::string& key) {
    EnsureLoaded();
    if (m_Values.erase(key) > 0) Save();
}

void PersistentStore::Save() {
    ReportWriteErrors(m_Writer.TakeError());
    m_Writer.Write(nlohmann::json(m_Values).dump(2) + "\n");
}

void PersistentStore::ReportWriteErrors(std::error_code error) {
    if (error) m_Log.Error("Cannot write persistent store " + m_File.string() + ": " + error.message());
}

}  // namespace arena
