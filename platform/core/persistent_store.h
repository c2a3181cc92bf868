#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace arena {

class Log;

// An integer map kept in one file. Every change is written to a temporary file, synced and
// renamed over the old one, so a crash leaves either the old or the new file, never a torn one.
class PersistentStore {
public:
    PersistentStore(std::filesystem::path directory, Log& log);

    // $XDG_DATA_HOME/<application>, or ~/.local/share/<application>.
    static std::filesystem::path DefaultDirectory(const std::string& application);

    bool HasKey(const std::string& key);
    int GetInt(const std::string& key, int fallback = 0);
    void SetInt(const std::string& key, int value);
    void DeleteKey(const std::string& key);
    const std::filesystem::path& FilePath() const { return m_File; }

private:
    void EnsureLoaded();
    void Save();

    std::filesystem::path m_Directory;
    std::filesystem::path m_File;
    Log& m_Log;
    bool m_Loaded = false;
    std::map<std::string, int> m_Values;
};

}  // namespace arena
