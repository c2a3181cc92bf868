#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/text_table.h"

namespace arena {

class Engine;
struct SessionEnd;

// The start menu: title, best score, the main, multiplayer and room-list panels of
// MenuControl, and the direct-connect panel of BootstrapManager opened from the multiplayer
// panel. Every button is bound here.
class StartMenuScene {
public:
    static constexpr TextId kTitle = "menu.title"_text;
    // Object names, for tests and tools that look the widgets up.
    static constexpr const char* kMainPanel = "MainMenu";
    static constexpr const char* kMultiPanel = "MultiMenu";
    static constexpr const char* kRoomListPanel = "RoomList";
    static constexpr const char* kDirectConnect = "DirectConnect";
    static constexpr const char* kDirectConnectPanel = "DirectConnectPanel";
    static constexpr const char* kDirectConnectBackground = "DirectConnectBackground";
    static constexpr const char* kHelpPicture = "HelpPicture";
    static constexpr const char* kConnectionLost = "ConnectionLost";
    static constexpr const char* kJoinProgress = "JoinProgress";
    static constexpr const char* kPlayerName = "PlayerName";
    static constexpr const char* kOpenSettings = "OpenSettings";

    // What every start menu built on an engine starts from.
    struct Settings {
        // The game port hosting, serving and joining use (the command line's --port).
        std::uint16_t gamePort = 7777;
        // Told of every edit of the name field, e.g. to keep the name in the settings file.
        std::function<void(const std::string&)> nameChanged;
    };
    static Settings& SettingsOf(Engine& engine);

    static void Build(Engine& engine);

    // When the runtime now serves (hosted or dedicated), takes every peer into the match just
    // as hosting from the main menu does; the direct-connect panel itself switches no scene.
    static void EnterMatchIfServing(Engine& engine);
    // Tells the player why the session ended: on the start menu showing now, or else on the
    // next one built on this engine. Nothing for a session the player ended.
    static void NoteConnectionLost(Engine& engine, const SessionEnd& end);
};

}  // namespace arena
