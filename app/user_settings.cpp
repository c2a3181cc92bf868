/*
 * Moves the player's settings between a JSON file and the public fields of UserSettings. Load
 * keeps the whole parsed file in m_Document and copies out the values that pass their checks; a
 * field whose value is refused keeps what it had. Save goes the other way, laying the fields over
 * m_Document and writing the result, so top-level keys this code does not know survive. That needs
 * Load to run before Save: m_Document starts empty, and the file's other keys would be lost.
 */
#include "app/user_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <system_error>
#include <unistd.h>

#include "platform/core/atomic_file.h"
#include "platform/core/log.h"
#include "platform/render/gl_renderer.h"

namespace arena {

// XDG_CONFIG_HOME counts only when it is absolute: with it set to "cfg" and HOME to /home/me, the
// application "demo" gets /home/me/.config/demo/settings.json. With neither usable, the path is
// relative to the working directory.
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
    // With exceptions turned off, malformed text comes back as a discarded value, which is not an
    // object either, so the one test below catches both bad syntax and, say, a file holding an
    // array.
    nlohmann::json settings = nlohmann::json::parse(in, nullptr, false);
    if (!settings.is_object()) {
        m_Log.Error("Ignoring the settings " + m_File.string() + ": not a JSON object");
        return;
    }
    m_Document = std::move(settings);
    const std::pair<const char*, void (UserSettings::*)(const nlohmann::json&)> sections[] = {
        {"window", &UserSettings::LoadWindow},
        {"controls", &UserSettings::LoadControls},
        {"gamepad", &UserSettings::LoadGamepad},
        {"sound", &UserSettings::LoadSound}};
    for (const auto& [name, load] : sections) {
        const auto found = m_Document.find(name);
        if (found == m_Document.end()) continue;
        if (found->is_object()) {
            (this->*load)(*found);
        } else {
            Ignore("the " + std::string(name), *found);
        }
    }
    LoadChoices();
    if (const auto found = m_Document.find("player_name"); found != m_Document.end()) {
        if (found->is_string()) {
            playerName = found->get<std::string>();
        } else {
            Ignore("the player_name", *found);
        }
    }
    if (const auto found = m_Document.find("touch_controls"); found != m_Document.end()) {
        // A value that is no string and a name that ModeFromName does not know both end as
        // nullopt, so one branch reports either.
        const auto mode = found->is_string() ? TouchControls::ModeFromName(found->get<std::string>()) : std::nullopt;
        if (mode) {
            touchControls = *mode;
        } else {
            Ignore("the touch_controls", *found);
        }
    }
}

void UserSettings::LoadWindow(const nlohmann::json& saved) {
    const auto side = [&](const char* key, int& into) {
        const auto value = saved.find(key);
        if (value == saved.end()) return;
        // The bounds are tested on the JSON number before it is narrowed to int: 4294968576 could
        // otherwise wrap to 1280 and pass. 320 and 16384 are themselves allowed; 1280.0 is
        // refused, being no integer.
        if (!value->is_number_integer() || *value < kMinimumSide || *value > kMaximumSide) {
            Ignore("the window " + std::string(key), *value);
            return;
        }
        into = value->get<int>();
    };
    side("width", window.width);
    side("height", window.height);
    if (const auto value = saved.find("fullscreen"); value != saved.end() && value->is_boolean()) {
        window.fullscreen = value->get<bool>();
    }
    if (const auto value = saved.find("render_scale"); value != saved.end()) {
        // is_number comes first because the JSON library orders values of different types by type,
        // so comparing a string with the bounds would say nothing about its content.
        const bool inRange = value->is_number() && *value >= GlRenderer::kMinimumRenderScale &&
                             *value <= GlRenderer::kMaximumRenderScale;
        if (inRange) {
            window.renderScale = value->get<double>();
        } else {
            Ignore("the window render_scale", *value);
        }
    }
}

// Walks the known actions, not the file's entries, so a name that matches no action gets no log
// line and stays in m_Document for the next Save.
void UserSettings::LoadControls(const nlohmann::json& saved) {
    for (const ControlBindings::Action& action : ControlBindings::Actions()) {
        const auto value = saved.find(action.name);
        if (value == saved.end()) continue;
        const auto key = value->is_string() ? ControlBindings::KeyFromName(value->get<std::string>()) : std::nullopt;
        if (!key) {
            Ignore("the key for " + std::string(action.name), *value);
            continue;
        }
        controls.*action.key = *key;
    }
}

void UserSettings::LoadGamepad(const nlohmann::json& saved) {
    for (const ControlBindings::PadAction& action : ControlBindings::PadActions()) {
        const auto value = saved.find(action.name);
        if (value == saved.end()) continue;
        const auto button = value->is_string() ? ControlBindings::ButtonFromName(value->get<std::string>()) : std::nullopt;
        if (!button) {
            Ignore("the gamepad button for " + std::string(action.name), *value);
            continue;
        }
        controls.*action.button = *button;
    }
}

void UserSettings::LoadSound(const nlohmann::json& saved) {
    for (auto [key, into] : {std::pair{"master", &sound.master}, std::pair{"music", &sound.music},
                             std::pair{"effects", &sound.effects}}) {
        const auto value = saved.find(key);
        if (value == saved.end()) continue;
        if (!value->is_number() || !(*value >= 0.0 && *value <= 1.0)) {
            Ignore("the sound " + std::string(key), *value);
            continue;
        }
        *into = value->get<double>();
    }
}

void UserSettings::LoadChoices() {
    if (const auto value = m_Document.find("frame_rate_overlay"); value != m_Document.end()) {
        if (value->is_boolean()) {
            frameRateOverlay = value->get<bool>();
        } else {
            Ignore("the frame_rate_overlay", *value);
        }
    }
    // Only a non-empty string of a to z, '-' and '_' passes: "pt-br" does, "pt-BR" and "../x" do
    // not. Emptiness needs its own test, as all_of is true for an empty range, and get_ref makes
    // both iterators point into the one stored string.
    if (const auto value = m_Document.find("language"); value != m_Document.end()) {
        // A table name, never a path.
        const bool plain = value->is_string() && !value->get<std::string>().empty() &&
                           std::all_of(value->get_ref<const std::string&>().begin(), value->get_ref<const std::string&>().end(),
                                       [](char c) { return (c >= 'a' && c <= 'z') || c == '-' || c == '_'; });
        if (plain) {
            language = value->get<std::string>();
        } else {
            Ignore("the language", *value);
        }
    }
}

void UserSettings::Ignore(const std::string& what, const nlohmann::json& value) {
    m_Log.Error("Ignoring " + what + " in " + m_File.string() + ": " + value.dump());
}

bool UserSettings::Save() {
    nlohmann::json& keys = m_Document["controls"];
    // A section that is new (null) or of another type becomes an empty object. One that is already
    // an object is kept, so its unknown names are saved again.
    if (!keys.is_object()) keys = nlohmann::json::object();
    for (const ControlBindings::Action& action : ControlBindings::Actions()) {
        keys[action.name] = ControlBindings::NameOf(controls.*action.key);
    }
    nlohmann::json& buttons = m_Document["gamepad"];
    if (!buttons.is_object()) buttons = nlohmann::json::object();
    for (const ControlBindings::PadAction& action : ControlBindings::PadActions()) {
        buttons[action.name] = ControlBindings::NameOf(controls.*action.button);
    }
    m_Document["sound"] = {{"master", sound.master}, {"music", sound.music}, {"effects", sound.effects}};
    m_Document["frame_rate_overlay"] = frameRateOverlay;
    m_Document["language"] = language;
    nlohmann::json& saved = m_Document["window"];
    saved = {{"width", window.width}, {"height", window.height}, {"fullscreen", window.fullscreen}};
    // The window object was just rebuilt, so an unset renderScale leaves no key in the file and
    // the renderer's default stays in force.
    if (window.renderScale) saved["render_scale"] = *window.renderScale;
    m_Document["player_name"] = playerName;
    m_Document["touch_controls"] = TouchControls::NameOf(touchControls);
    const std::string text = m_Document.dump(2) + "\n";

    std::error_code ignored;
    // The error is dropped here because the result of the write below decides what Save returns.
    std::filesystem::create_directories(m_File.parent_path(), ignored);
    const std::error_code error = AtomicFile::Write(m_File, text);
    // The flag is not cleared again, so later failures are told by the return value alone and
    // repeated saves do not fill the log.
    if (error && !m_ReportedWrite) {
        m_ReportedWrite = true;
        m_Log.Error("Cannot write the settings " + m_File.string() + ": " + error.message());
    }
    return !error;
}

}  // namespace arena
