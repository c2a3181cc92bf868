#pragma once

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace arena {

class Engine;
class SceneObject;

// The menu over a running match, opened and closed by Escape or the gamepad's Start: resume,
// the settings, leave the match, quit the game. Nothing pauses underneath: the match is a network game.
// Leaving ends this peer's session at once: a client's server sees it go, and a host's
// clients are told that the host ended the match.
class InGameMenu : public Component {
public:
    static constexpr const char* kObjectName = "InGameMenu";
    static constexpr const char* kPanelName = "InGameMenuPanel";

    // Set in the scene: the panel that shows while the menu is open.
    Ref<SceneObject> m_Panel;

    // Builds the menu, closed, into the scene being built.
    static InGameMenu& Build(Engine& engine);

    bool IsOpen() const;
    void Open();
    void Resume();
    // The settings screen in the menu's place; closing it comes back here.
    void OpenSettings();
    void LeaveMatch();
    void QuitGame();

    void OnFrame() override;
};

}  // namespace arena
