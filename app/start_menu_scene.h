#pragma once

namespace arena {

class Engine;

// The start menu: title, best score, the main, multiplayer and room-list panels of
// MenuControl, and the direct-connect panel of BootstrapManager opened from the multiplayer
// panel. Every button is bound here.
class StartMenuScene {
public:
    static constexpr const char* kTitle = "竞技场大作战";
    // Object names, for tests and tools that look the widgets up.
    static constexpr const char* kMainPanel = "MainMenu";
    static constexpr const char* kMultiPanel = "MultiMenu";
    static constexpr const char* kRoomListPanel = "RoomList";
    static constexpr const char* kDirectConnect = "DirectConnect";
    static constexpr const char* kDirectConnectPanel = "DirectConnectPanel";
    static constexpr const char* kDirectConnectBackground = "DirectConnectBackground";
    static constexpr const char* kHelpPicture = "HelpPicture";
    static constexpr const char* kConnectionLost = "ConnectionLost";
    static constexpr const char* kConnectionLostText = "连接超时";

    static void Build(Engine& engine);

    // When the runtime now serves (hosted or dedicated), takes every peer into the match just
    // as hosting from the main menu does; the direct-connect panel itself switches no scene.
    static void EnterMatchIfServing(Engine& engine);
    // The next start menu built on this engine tells the player that the server was lost.
    static void NoteConnectionLost(Engine& engine);
};

}  // namespace arena
