#include "app/user_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/core/atomic_file.h"
#include "platform/core/log.h"

namespace arena {

std::filesystem::path UserSettings::DefaultPath(const std::string& application) {
    std::filesystem::path base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = ".";
    }
    return base / application / "settings.json";
}

void UserSettings::Load() {
    std::ifstream in(m_File, std::ios::binary);
    if (!in) {
        if (errno != ENOENT) m_Log.Error("Cannot read the settings " + m_File.string() + ": " + std::strerror(errno));
        return;
    }
    const nlohmann::json settings = nlohmann::json::parse(in, nullptr, false);
    if (!settings.is_object()) {
        m_Log.Error("Ignoring the settings " + m_File.string() + ": not a JSON object");
        return;
    }
    const auto found = settings.find("window");
    if (found == settings.end() || !found->is_object()) return;
    const nlohmann::json& saved = *found;
    const auto side = [&](const char* key, int& into) {
        const auto value = saved.find(key);
        if (value == saved.end()) return;
        if (!value->is_number_integer() || *value < kMinimumSide || *value > kMaximumSide) {
            m_Log.Error("Ignoring the window " + std::string(key) + " in " + m_File.string() + ": " + value->dump());
            return;
        }
        into = value->get<int>();
    };
    side("width", window.width);
    side("height", window.height);
    if (const auto value = saved.find("fullscreen"); value != saved.end() && value->is_boolean()) {
        window.fullscreen = value->get<bool>();
    }
}

bool UserSettings::Save() {
    nlohmann::json settings;
    settings["window"] = {{"width", window.width}, {"height", window.height}, {"fullscreen", window.fullscreen}};
    const std::string text = settings.dump(2) + "\n";

    std::error_code ignored;
    std::filesystem::create_directories(m_File.parent_path(), ignored);
    const std::error_code error = AtomicFile::Write(m_File, text);
    if (error && !m_ReportedWrite) {
        m_ReportedWrite = true;
        m_Log.Error("Cannot write the settings " + m_File.string() + ": " + error.message());
    }
    return !error;
}

}  // namespace arena
