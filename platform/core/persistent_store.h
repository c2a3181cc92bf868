#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/core/background_file_writer.h"

namespace arena {

class Log;

// An integer map kept in one file. Every change is written to a temporary file, synced and
// renamed over the old one, so a crash leaves either the old or the new file, never a torn one.
// The writing happens on a thread of the store's own, so a change never waits for the disk; the
// map in memory is what the store answers with, and the store writes what is pending before it
// goes.
class PersistentStore {
public:
    PersistentStore(std::filesystem::path directory, Log& log);
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;
    ~PersistentStore();

    // $XDG_DATA_HOME/<application>, or ~/.local/share/<application>.
    static std::filesystem::path DefaultDirectory(const std::string& application);

    bool HasKey(const std::string& key);
    int GetInt(const std::string& key, int fallback = 0);
    void SetInt(const std::string& key, int value);
    void DeleteKey(const std::string& key);
    const std::filesystem::path& FilePath() const { return m_File; }
    // Waits until every change so far is on disk.
    void Flush();

private:
    void EnsureLoaded();
    void Save();
    void ReportWriteErrors(std::error_code error);

    std::filesystem::path m_Directory;
    std::filesystem::path m_File;
    Log& m_Log;
    bool m_Loaded = false;
    std::map<std::string, int> m_Values;
    BackgroundFileWriter m_Writer;
};

}  // namespace arena
