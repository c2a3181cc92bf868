#include "platform/core/persistent_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/log.h"

namespace arena {

namespace {
constexpr const char* kFileName = "prefs.json";

bool WriteAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void SyncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
}  // namespace

PersistentStore::PersistentStore(std::filesystem::path directory, Log& log)
    : m_Directory(std::move(directory)), m_File(m_Directory / kFileName), m_Log(log) {}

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
    std::error_code error;
    std::filesystem::create_directories(m_Directory, error);
    const std::string text = nlohmann::json(m_Values).dump(2) + "\n";
    const std::filesystem::path temporary = m_File.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_Log.Error("Cannot write persistent store " + temporary.string());
        return;
    }
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || std::rename(temporary.c_str(), m_File.c_str()) != 0) {
        m_Log.Error("Cannot write persistent store " + m_File.string());
        std::filesystem::remove(temporary, error);
        return;
    }
    SyncDirectory(m_Directory);
}

}  // namespace arena
