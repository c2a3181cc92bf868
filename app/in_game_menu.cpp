/*
 * Builds a veil over the screen with a box, two labels and four buttons on it, and opens or closes
 * the whole menu by switching the veil's object on or off. That active state is the only record of
 * whether the menu is open. The component sits on a separate object that is not switched off, so
 * OnFrame can still read the opening key while the panel is hidden. Buttons and the settings
 * screen call back through a Ref, which is looked up at the moment of the call.
 */
#include "app/in_game_menu.h"

#include <SDL.h>

#include "app/game_scenes.h"
#include "app/settings_screen.h"
#include "platform/core/engine.h"
#include "platform/input/input_state.h"
#include "platform/net/network_runtime.h"
#include "platform/ui/button.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/label.h"
#include "platform/ui/translated_text.h"
#include "scene_flow/scene_transition_handler.h"

namespace arena {

namespace {

// Only presses count. If releases passed too, one tap of the key would open the menu and close it
// again.
bool OpensOrCloses(const ButtonEdge& edge) {
    if (!edge.down) return false;
    return (edge.source == ButtonEdge::Source::Key && edge.code == SDL_SCANCODE_ESCAPE) ||
           (edge.source == ButtonEdge::Source::Gamepad && edge.code == SDL_CONTROLLER_BUTTON_START);
}

}  // namespace

InGameMenu& InGameMenu::Build(Engine& engine) {
    SceneObject& object = engine.CreateObject(kObjectName);
    InGameMenu& menu = object.AddComponent<InGameMenu>();
    const Ref<InGameMenu> self = MakeRef(&menu);

    // Over the whole screen a veil, so the match shows through but reads as behind the menu.
    ImagePanel& veil = CreateWidget<ImagePanel>(engine, kPanelName, CanvasRect::FullScreen(),
                                                &object.transform);
    veil.color = glm::vec4(0.02f, 0.03f, 0.06f, 0.55f);
    Transform* panel = &veil.Object().transform;
    ImagePanel& box = CreateWidget<ImagePanel>(engine, "Box", CanvasRect::Centred({0.5f, 0.5f}, {0.0f, 0.0f}, {520.0f, 508.0f}), panel);
    box.color = glm::vec4(0.10f, 0.13f, 0.22f, 0.96f);
    box.cornerRadius = 16.0f;
    Label& header = CreateWidget<Label>(engine, "Header", CanvasRect::Centred({0.5f, 0.5f}, {0.0f, -204.0f}, {460.0f, 56.0f}), panel);
    TranslatedText::Set(header, "ingame.menu"_text);
    header.fontSize = 40.0f;
    header.align = TextAlign::Centre;
    Label& note = CreateWidget<Label>(engine, "Note", CanvasRect::Centred({0.5f, 0.5f}, {0.0f, -160.0f}, {460.0f, 30.0f}), panel);
    TranslatedText::Set(note, "ingame.still_running"_text);
    note.fontSize = 22.0f;
    note.color = glm::vec4(0.80f, 0.85f, 0.92f, 1.0f);
    note.align = TextAlign::Centre;
    struct Choice {
        const char* name;
        TextId caption;
        glm::vec4 color;
        void (InGameMenu::*action)();
    };
    // The order here is the order on screen from top to bottom. The loop below has its count
    // written out as 4, so a new choice means changing that number too, and checking the height of
    // the box.
    const Choice choices[] = {
        {"Resume", "ingame.resume"_text, {0.16f, 0.60f, 0.36f, 1.0f}, &InGameMenu::Resume},
        {"Settings", "menu.settings"_text, {0.20f, 0.45f, 0.80f, 1.0f}, &InGameMenu::OpenSettings},
        {"LeaveMatch", "ingame.leave"_text, {0.20f, 0.45f, 0.80f, 1.0f}, &InGameMenu::LeaveMatch},
        {"QuitGame", "menu.quit"_text, {0.70f, 0.24f, 0.24f, 1.0f}, &InGameMenu::QuitGame},
    };
    // The centres fall at -84, 4, 92 and 180. With buttons 72 high, that leaves gaps of 16, and
    // the last one ends at 216, inside the box's lower edge at 254.
    for (int i = 0; i < 4; ++i) {
        Button& button = CreateWidget<Button>(
            engine, choices[i].name, CanvasRect::Centred({0.5f, 0.5f}, {0.0f, -84.0f + 88.0f * static_cast<float>(i)}, {400.0f, 72.0f}),
            panel);
        TranslatedText::Set(button, choices[i].caption);
        button.color = choices[i].color;
        button.fontSize = 34.0f;
        // The member pointer is copied into the handler because the table is local to Build. A
        // click that arrives after the menu has gone finds no live object and does nothing.
        button.onClick.Subscribe([self, action = choices[i].action] {
            if (InGameMenu* live = self.Get()) (live->*action)();
        });
    }
    veil.Object().SetActive(false);
    menu.m_Panel = veil.Object().SelfRef();
    return menu;
}

bool InGameMenu::IsOpen() const {
    const SceneObject* panel = m_Panel.Get();
    return panel != nullptr && panel->ActiveSelf();
}

void InGameMenu::Open() {
    if (SceneObject* panel = m_Panel.Get()) panel->SetActive(true);
}

void InGameMenu::Resume() {
    if (SceneObject* panel = m_Panel.Get()) panel->SetActive(false);
}

// While the settings screen claims the menu keys, this frame's presses are left to it, so one
// Escape does not act on both screens. Otherwise each press toggles in turn: two presses within
// one frame open the menu and close it again.
void InGameMenu::OnFrame() {
    if (SettingsScreen::TakesMenuKeys(GetEngine())) return;
    for (const ButtonEdge& edge : InputState::Of(GetEngine()).ButtonEdges()) {
        if (!OpensOrCloses(edge)) continue;
        if (IsOpen()) {
            Resume();
        } else {
            Open();
        }
    }
}

// The panel is hidden first so that the two screens do not overlap, and the callback opens it
// again once the settings close.
void InGameMenu::OpenSettings() {
    Resume();
    const Ref<InGameMenu> self = MakeRef(this);
    SettingsScreen::Open(GetEngine(), [self] {
        if (InGameMenu* live = self.Get()) live->Open();
    });
}

void InGameMenu::LeaveMatch() {
    Engine& engine = GetEngine();
    engine.GetLog().Info("Leaving the match");
    // Tells the other side now: a server sees this client go, a host's clients hear it ended.
    if (NetworkRuntime* runtime = NetworkRuntime::Current(engine)) runtime->Shutdown();
    // The transition handler is preferred for the way back. Without one, the start menu is loaded
    // directly, so leaving works in either case.
    if (SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(engine)) {
        handler->ExitAndLoadStartMenu();
    } else {
        engine.GetScenes().LoadScene(GameScenes::kStartMenu);
    }
}

void InGameMenu::QuitGame() {
    Engine& engine = GetEngine();
    if (NetworkRuntime* runtime = NetworkRuntime::Current(engine)) runtime->Shutdown();
    engine.Quit();
}

}  // namespace arena
