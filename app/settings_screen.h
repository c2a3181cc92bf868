#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace arena {

class Button;
class DropDown;
class Engine;
class Label;
class SceneObject;
class Slider;
class UserSettings;

// The settings screen over the start menu or a running match: the controls (rebound by pressing
// the new key or gamepad button), the sound volumes, the display, the player's name and the
// language. Every change is in effect at once and kept in the settings file when the screen
// closes; Back, Escape and the gamepad's Start close it.
class SettingsScreen : public Component {
public:
    static constexpr const char* kObjectName = "SettingsScreen";
    enum class Page { Controls, Sound, Display, Player };
    // Object names, for tests and tools that look the widgets up: the page tabs are
    // "Tab.<page>", the rows "Key.<action>", "Pad.<action>", "Volume.<channel>".
    static constexpr const char* kPageNames[] = {"controls", "sound", "display", "player"};
    static constexpr const char* kBack = "Back";
    static constexpr const char* kReset = "ResetControls";
    static constexpr const char* kSharedWarning = "SharedWarning";
    static constexpr const char* kFullscreen = "Fullscreen";
    static constexpr const char* kWindowSize = "WindowSize";
    static constexpr const char* kRenderScale = "RenderScale";
    static constexpr const char* kTouchControls = "TouchControls";
    static constexpr const char* kFrameRate = "FrameRate";
    static constexpr const char* kPlayerName = "PlayerName";
    static constexpr const char* kLanguage = "Language";

    // The settings the screen shows and changes; the application keeps them. Without them the
    // screen does not open.
    static void UseSettings(Engine& engine, UserSettings* settings);
    static UserSettings* SettingsOf(Engine& engine);
    // Puts the settings into effect on the engine: bindings, volumes, language, frame-rate
    // overlay, and the window's state when there is a window.
    static void ApplyAll(Engine& engine, UserSettings& settings);
    // The window as it is (a size from the command line, F11) into the settings; the size kept
    // is the windowed one, which a full-screen window returns to.
    static void TakeWindowState(Engine& engine, UserSettings& settings);

    // Builds the screen over the current scene; onClosed runs once it has closed.
    static SettingsScreen* Open(Engine& engine, std::function<void()> onClosed);
    // While the screen is open, and in the frame it closed in, Escape and Start are its own.
    static bool TakesMenuKeys(Engine& engine);

    void ShowPage(Page page);
    Page ShownPage() const { return m_Page; }
    void Close();

    void OnFrame() override;

private:
    struct Binding {
        int action = 0;
        bool gamepad = false;
    };

    void Build();
    void BuildControls(SceneObject& page);
    void BuildSound(SceneObject& page);
    void BuildDisplay(SceneObject& page);
    void BuildPlayer(SceneObject& page);
    // Every shown value and every text that is not a fixed one, from the settings.
    void Refresh();
    void StartRebind(Binding binding);
    void Rebind(int code);
    void ApplyBindings();
    void ChooseLanguage(int index);

    UserSettings* m_Settings = nullptr;
    std::function<void()> m_OnClosed;
    Page m_Page = Page::Controls;
    std::optional<Binding> m_Waiting;
    std::vector<std::string> m_Languages;
    std::vector<std::pair<int, int>> m_WindowSizes;
};

}  // namespace arena
