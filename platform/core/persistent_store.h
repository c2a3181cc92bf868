#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/core/background_file_writer.h"

namespace arena {

class Log;

// An integer map kept in one file. Every change is written to a temporary file, synced and
// renamed over the old one, so a crash leaves either the old or the new file, never a torn one.
// Processes may share the file: each write reads it again under a lock and puts only this
// store's own changes into it, so a key another process set meanwhile keeps its value.
// The writing happens on a thread of the store's own, so a change never waits for the disk; the
// map in memory is what the store answers with, and the store writes what is pending before it
// goes.
class PersistentStore {
public:
    // persistent false: the map lives in memory only and the file is neither read nor written.
    PersistentStore(std::filesystem::path directory, Log& log, bool persistent = true);
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;
    ~PersistentStore();

    // $XDG_DATA_HOME/<application>, or ~/.local/share/<application>.
    static std::filesystem::path DefaultDirectory(const std::string& application);

    bool HasKey(const std::string& key);
    int GetInt(const std::string& key, int fallback = 0);
    void SetInt(const std::string& key, int value);
    // Sets the key to value unless it holds more, here or in the file, whoever wrote it there.
    void RaiseInt(const std::string& key, int value);
    void DeleteKey(const std::string& key);
    const std::filesystem::path& FilePath() const { return m_File; }
    // Waits until every change so far is on disk.
    void Flush();

private:
    void EnsureLoaded();
    void Save();
    // The file's content with this store's changes put in.
    static std::string Merge(const std::string& current, const std::map<std::string, std::optional<int>>& changes,
                             const std::set<std::string>& raised);
    void ReportWriteErrors(std::error_code error);

    std::filesystem::path m_Directory;
    std::filesystem::path m_File;
    Log& m_Log;
    const bool m_Persistent;
    bool m_Loaded = false;
    std::map<std::string, int> m_Values;
    // Every key this store set (or deleted, nullopt) since it read the file, and those it raised.
    std::map<std::string, std::optional<int>> m_Changes;
    std::set<std::string> m_Raised;
    BackgroundFileWriter m_Writer;
};

}  // namespace arena
