#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/input/control_bindings.h"
#include "platform/ui/touch_controls.h"

namespace arena {

class Log;

// The player's settings that outlive a run: the window's size, whether it fills the screen, its
// render scale, the touch controls and the frame-rate overlay, the keys and gamepad buttons of
// the controls, the sound volumes, the language and the player's name. Kept as JSON in <config>/<application>/settings.json
// and replaced atomically on every save, so a crash leaves the old or the new file, never a torn
// one; what the file holds beyond these is written back as it was.
class UserSettings {
public:
    static constexpr int kMinimumSide = 320;
    static constexpr int kMaximumSide = 16384;

    struct WindowSettings {
        int width = 1280;
        int height = 720;
        bool fullscreen = false;
        // "render_scale", in GlRenderer's range; absent: the renderer's default.
        std::optional<double> renderScale;
    };

    struct SoundSettings {
        // Shares of full volume, 0..1: everything, then music and effects on top of it.
        double master = 1.0;
        double music = 1.0;
        double effects = 1.0;
    };


    // $XDG_CONFIG_HOME/<application>/settings.json, or ~/.config/<application>/settings.json.
    static std::filesystem::path DefaultPath(const std::string& application);

    UserSettings(std::filesystem::path file, Log& log) : m_File(std::move(file)), m_Log(log) {}

    // A missing file leaves the defaults; an unreadable or malformed one is logged and ignored,
    // as is any value out of range.
    void Load();
    // False, with one error line the first time, when the file cannot be written.
    bool Save();
    const std::filesystem::path& FilePath() const { return m_File; }

    WindowSettings window;
    ControlBindings controls;
    SoundSettings sound;
    // "frame_rate_overlay": the frame rate and ping in the screen's corner.
    bool frameRateOverlay = false;
    // "language": the name of a text table; the default is the game's first language.
    std::string language = "zh";
    // "player_name": what the player typed; the server cleans it. Absent: empty.
    std::string playerName;
    // "touch_controls": "auto" shows the on-screen controls once the screen is touched.
    TouchControlsMode touchControls = TouchControlsMode::Auto;

private:
    void LoadWindow(const nlohmann::json& saved);
    void LoadControls(const nlohmann::json& saved);
    void LoadGamepad(const nlohmann::json& saved);
    void LoadSound(const nlohmann::json& saved);
    void LoadChoices();
    void Ignore(const std::string& what, const nlohmann::json& value);

    std::filesystem::path m_File;
    Log& m_Log;
    nlohmann::json m_Document = nlohmann::json::object();
    bool m_ReportedWrite = false;
};

}  // namespace arena
