/*
 * Builds the start menu as a tree of widgets and binds their buttons, then carries the player from
 * there into a match or back with a notice. Build creates the panels hidden or shown, hands
 * MenuControl, BootstrapManager and JoinProgress references to the widgets they work on, and
 * leaves later changes to callbacks. Those callbacks outlive Build, so they hold Ref handles and
 * an engine pointer instead of local references. State that must survive between menus, the
 * settings and a notice waiting to be shown, is kept per engine. Within Build the order matters:
 * handlers that join two panels are bound after both exist, and the loop over all buttons runs
 * last.
 */
#include "app/start_menu_scene.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <glm/common.hpp>

#include "app/game_scenes.h"
#include "app/settings_screen.h"
#include "frontend/application_manager.h"
#include "frontend/bootstrap_manager.h"
#include "frontend/join_progress.h"
#include "frontend/menu_notice.h"
#include "frontend/menu_control.h"
#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "platform/render/texture.h"
#include "platform/ui/button.h"
#include "platform/ui/drop_down.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/translated_text.h"
#include "scene_flow/scene_transition_handler.h"

namespace arena {

namespace {

constexpr glm::vec4 kPanelColor{0.10f, 0.13f, 0.22f, 0.94f};
constexpr glm::vec4 kHeaderColor{0.92f, 0.94f, 1.00f, 1.0f};
constexpr glm::vec4 kTextColor{0.80f, 0.85f, 0.92f, 1.0f};
constexpr glm::vec4 kPlayColor{0.16f, 0.60f, 0.36f, 1.0f};
constexpr glm::vec4 kActionColor{0.20f, 0.45f, 0.80f, 1.0f};
constexpr glm::vec4 kBackColor{0.38f, 0.42f, 0.52f, 1.0f};
constexpr glm::vec4 kQuitColor{0.70f, 0.24f, 0.24f, 1.0f};

// Menu panels share one column in the middle of the screen.
constexpr float kColumnLeft = 360.0f;
// The column and its buttons share the centre line x = 640: 360 + 560 / 2 and 420 + 440 / 2.
// Changing one left edge or width alone puts the buttons off centre in their panel.
constexpr float kColumnWidth = 560.0f;
constexpr float kPanelTop = 220.0f;
constexpr float kButtonLeft = 420.0f;
constexpr float kButtonWidth = 440.0f;
constexpr float kButtonHeight = 72.0f;
// Button height plus a gap of 16: 72 + 16 = 88.
constexpr float kRowStep = 88.0f;
// Leaves 80 below the panel top for the header, which takes 14 + 56 = 70 of it.
constexpr float kFirstRow = 300.0f;
constexpr float kButtonFont = 36.0f;

// Every widget of the menu is made here: one new scene object carrying one component of type T. A
// null parent puts the object at the top level. With a parent, the widget hangs under that
// object's transform, which is what lets a whole panel be shown or hidden through its own object.
template <class T>
T& AddWidget(Engine& engine, const char* name, const CanvasRect& rect, SceneObject* parent = nullptr) {
    SceneObject& object = engine.CreateObject(name, parent != nullptr ? &parent->transform : nullptr);
    T& widget = object.AddComponent<T>();
    widget.rect = rect;
    return widget;
}

// An empty text id skips the translation and leaves the label's text alone. That is for labels
// filled at run time, such as the high score, the room status and the errors. The values go to
// TranslatedText together with the id.
Label& AddLabel(Engine& engine, const char* name, TextId text, const CanvasRect& rect, float fontSize,
                const glm::vec4& color, TextAlign align, SceneObject* parent, std::vector<std::string> values = {}) {
    Label& label = AddWidget<Label>(engine, name, rect, parent);
    if (!text.id.empty()) TranslatedText::Set(label, text, std::move(values));
    label.fontSize = fontSize;
    label.color = color;
    label.align = align;
    return label;
}

// An empty caption id sets no caption, and an empty action subscribes nothing. Passing nullptr as
// the action therefore gives a button whose handler can be bound later, once the objects it needs
// exist.
Button& AddButton(Engine& engine, const char* name, TextId caption, const CanvasRect& rect,
                  const glm::vec4& color, SceneObject& parent, std::function<void()> action,
                  float fontSize = kButtonFont) {
    Button& button = AddWidget<Button>(engine, name, rect, &parent);
    if (!caption.id.empty()) TranslatedText::Set(button, caption);
    button.color = color;
    button.fontSize = fontSize;
    if (action) button.onClick.Subscribe(std::move(action));
    return button;
}

// Place of a full-width button in a panel, counted from 0. Row(2) starts at 300 + 2 * 88 = 476 and
// ends at 548.
CanvasRect Row(int row) {
    return CanvasRect::OnReference({kButtonLeft, kFirstRow + static_cast<float>(row) * kRowStep},
                               {kButtonWidth, kButtonHeight});
}

// A menu panel of the middle column, tall enough for its rows, hidden unless it shows first.
ImagePanel& AddPanel(Engine& engine, const char* name, TextId header, int rows, bool shown) {
    // Header space, the rows and a margin. Four rows give 80 + 352 + 20 = 452, so the panel ends
    // at 672, while its last button ends at 300 + 264 + 72 = 636.
    const float height = kFirstRow - kPanelTop + static_cast<float>(rows) * kRowStep + 20.0f;
    ImagePanel& panel =
        AddWidget<ImagePanel>(engine, name, CanvasRect::OnReference({kColumnLeft, kPanelTop}, {kColumnWidth, height}));
    panel.color = kPanelColor;
    panel.cornerRadius = 16.0f;
    AddLabel(engine, "Header", header, CanvasRect::OnReference({kButtonLeft, kPanelTop + 14.0f}, {kButtonWidth, 56.0f}),
             40.0f, kHeaderColor, TextAlign::Centre, &panel.Object());
    // Set on the panel's object, not the component, so the header and everything later parented to
    // the panel follow it.
    panel.Object().SetActive(shown);
    return panel;
}

// A calm vertical gradient from night blue at the top to a lighter blue at the bottom.
std::shared_ptr<Texture> Backdrop() {
    // The texture is 2 pixels wide and 128 high, filled row by row from the top with four bytes
    // per pixel, 1024 bytes in all. Both columns are equal, as the colour depends on y alone.
    constexpr int kHeight = 128;
    const glm::vec4 top(0.04f, 0.06f, 0.12f, 1.0f);
    const glm::vec4 bottom(0.13f, 0.20f, 0.33f, 1.0f);
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < kHeight; ++y) {
        // Dividing by kHeight - 1 makes the last row exactly the bottom colour: y = 0 gives 0 and
        // y = 127 gives 1. The cast keeps this from being an integer division, which would give 0
        // for all rows but the last.
        const glm::vec4 color = glm::mix(top, bottom, static_cast<float>(y) / (kHeight - 1));
        for (int x = 0; x < 2; ++x) {
            // Adding 0.5 before the cast rounds to the nearest byte: 0.12 * 255 = 30.6 becomes 31,
            // not 30. The channels stay within 0 and 1, so the result fits a byte.
            for (int c = 0; c < 4; ++c) pixels.push_back(static_cast<std::uint8_t>(color[c] * 255.0f + 0.5f));
        }
    }
    return std::make_shared<Texture>(2, kHeight, std::move(pixels));
}

// Turns a method of a component into a button handler. The handler keeps a Ref and looks the
// component up at each press, so a press after the component is gone does nothing instead of
// following a dangling pointer.
template <class T>
std::function<void()> Call(const Ref<T>& target, void (T::*operation)()) {
    return [target, operation] {
        if (T* live = target.Get()) (live->*operation)();
    };
}

// A notice for a menu that is not built yet.
struct PendingNotice {
    // Written by NoteConnectionLost when no start menu can show the text, and taken by the next
    // Build. There is one slot per engine, so a later notice replaces one still waiting.
    std::string text;
};
}  // namespace

// Returns the engine's own instance by reference, so changes made through it are seen by later
// callers. The two members are read at different times: gamePort is copied out while Build runs,
// so a new port reaches only a menu built afterwards, while nameChanged is looked up again at each
// edit.
StartMenuScene::Settings& StartMenuScene::SettingsOf(Engine& engine) { return engine.PerEngine<Settings>(); }

// Composes the text from whatever is still there: without a transport the place is an empty
// string, and without a runtime the protocol version is passed as 0.
void StartMenuScene::NoteConnectionLost(Engine& engine, const SessionEnd& end) {
    const NetworkRuntime* runtime = NetworkRuntime::Current(engine);
    const UdpTransport* transport = runtime != nullptr ? runtime->GetTransport() : nullptr;
    // Named as the join's progress named it, port and all: the port is often what was wrong.
    const std::string where = transport != nullptr ? transport->connectionData.address + ":" +
                                                         std::to_string(transport->connectionData.port)
                                                   : "";
    const std::string text =
        MenuNotice::TextFor(TextTable::Of(engine), end, where, runtime != nullptr ? runtime->protocolVersion : 0);
    // An empty text means there is nothing to tell. Returning here also leaves a notice that is
    // already waiting as it is.
    if (text.empty()) return;
    // Both conditions are needed: a notice object must exist and the start menu must be the active
    // scene. If either fails, the text waits for the next menu.
    if (MenuNotice* shown = engine.FindFirst<MenuNotice>();
        shown != nullptr && engine.GetScenes().ActiveSceneName() == GameScenes::kStartMenu) {
        shown->Show(text);
        return;
    }
    engine.PerEngine<PendingNotice>().text = text;
}

// Judges by the runtime's state and not by the result of a start call, so it can be called after
// any attempt to host. If the start failed, or this peer is only a client, the runtime is no
// server and no scene is switched.
void StartMenuScene::EnterMatchIfServing(Engine& engine) {
    const NetworkRuntime* runtime = NetworkRuntime::Current(engine);
    if (runtime == nullptr || !runtime->IsServer()) return;
    SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(engine);
    if (handler == nullptr) {
        engine.GetLog().Error("No scene transition handler to start the match with");
        return;
    }
    // Comes before the switch so that the handler's callbacks are in place when the scene change
    // begins.
    handler->RegisterCallbacks();
    handler->SwitchScene(GameScenes::kInGame);
}

void StartMenuScene::Build(Engine& engine) {
    ImagePanel& backdrop = AddWidget<ImagePanel>(engine, "Backdrop", CanvasRect::FullScreen());
    backdrop.texture = Backdrop();

    AddLabel(engine, "Title", kTitle, CanvasRect::Centred({0.5f, 0.5f}, {0.0f, -268.0f}, {640.0f, 100.0f}), 72.0f,
             {1.0f, 0.82f, 0.25f, 1.0f}, TextAlign::Centre, nullptr);
    AddLabel(engine, "Subtitle", "menu.subtitle"_text, CanvasRect::Centred({0.5f, 0.5f}, {0.0f, -194.0f}, {1000.0f, 40.0f}),
             28.0f, kTextColor, TextAlign::Centre, nullptr);
    // Anchored to the top right corner: it starts 284 left of the edge and is 260 wide, which
    // leaves a margin of 24, the same as above it.
    Label& score = AddLabel(engine, "HighScore", TextId{}, CanvasRect{{1.0f, 0.0f}, {-284.0f, 24.0f}, {260.0f, 44.0f}}, 32.0f,
                            {1.0f, 0.92f, 0.02f, 1.0f}, TextAlign::Right, nullptr);
    const Settings& settings = SettingsOf(engine);
    // Between the subtitle and the panels: why the last session ended, on the menu it returns to.
    Label& lost = AddLabel(engine, kConnectionLost, TextId{}, CanvasRect::Centred({0.5f, 0.5f}, {0.0f, -158.0f}, {1200.0f, 32.0f}),
                           26.0f, {1.0f, 0.45f, 0.40f, 1.0f}, TextAlign::Centre, nullptr);
    // Hidden until there is a notice. The label is apart from the object that carries MenuNotice,
    // so hiding it does not switch the notice itself off.
    lost.Object().SetActive(false);

    // On an object that stays active, so the notice's time runs while it is shown.
    SceneObject& menuObject = engine.CreateObject("Menu");
    MenuNotice& notice = menuObject.AddComponent<MenuNotice>();
    notice.m_Text = MakeRef(&lost);
    // The exchange empties the slot as it reads it, so the notice appears on this menu and not
    // again on the next one. With nothing waiting, Show receives an empty string.
    notice.Show(std::exchange(engine.PerEngine<PendingNotice>().text, std::string()));
    MenuControl& menu = menuObject.AddComponent<MenuControl>();
    menu.hostPort = settings.gamePort;
    // The handle that the button handlers below copy. They must not capture the local reference,
    // since they run long after Build has returned.
    const Ref<MenuControl> control = MakeRef(&menu);

    // The four rows are the name field, Start, Multiplayer, and Settings beside Quit.
    ImagePanel& main = AddPanel(engine, kMainPanel, "menu.main"_text, 4, true);
    // The name others see; kept in the network root object's runtime, which every join sends.
    AddLabel(engine, "PlayerNameLabel", "menu.player_name"_text, CanvasRect::OnReference({kButtonLeft, kFirstRow + 14.0f}, {120.0f, 44.0f}),
             30.0f, kTextColor, TextAlign::Left, &main.Object());
    TextField& name = AddWidget<TextField>(engine, kPlayerName,
                                           CanvasRect::OnReference({kButtonLeft + 120.0f, kFirstRow + 8.0f}, {kButtonWidth - 120.0f, 56.0f}),
                                           &main.Object());
    name.fontSize = 30.0f;
    TranslatedText::Set(name, "menu.name_placeholder"_text);
    // Filled in before the handler below is subscribed, so putting the stored name into the field
    // does not count as an edit by the player. Without a runtime the field keeps its default text.
    if (const NetworkRuntime* runtime = NetworkRuntime::Current(engine)) name.text = runtime->playerName;
    Engine* owner = &engine;
    // Runs at each change of the text, not only when the player has finished. The runtime is
    // looked up anew each time, and nameChanged is told even when there is no runtime.
    name.onValueChanged.Subscribe([owner](const std::string& typed) {
        if (NetworkRuntime* runtime = NetworkRuntime::Current(*owner)) runtime->playerName = typed;
        // An unset callback is skipped. Being read here, it may also be set after the menu was
        // built.
        if (const auto& changed = SettingsOf(*owner).nameChanged) changed(typed);
    });
    AddButton(engine, "StartGame", "menu.start_game"_text, Row(1), kPlayColor, main.Object(), Call(control, &MenuControl::StartLocalGame));
    AddButton(engine, "Multiplayer", "menu.multiplayer"_text, Row(2), kActionColor, main.Object(), Call(control, &MenuControl::MultiButton));
    // Two buttons with a gap of 16 fill one row: (440 - 16) / 2 = 212, so the second starts at 648
    // and ends at 860, the right edge of the full-width buttons.
    const float halfRow = (kButtonWidth - 16.0f) / 2.0f;
    const Ref<SceneObject> mainRef = main.Object().SelfRef();
    const Ref<TextField> nameRef = MakeRef(&name);
    AddButton(engine, kOpenSettings, "menu.settings"_text,
              CanvasRect::OnReference({kButtonLeft, kFirstRow + 3.0f * kRowStep}, {halfRow, kButtonHeight}), kActionColor, main.Object(),
              [owner, mainRef, nameRef] {
                  // The main panel gives way while the settings are open, and the function passed
                  // to Open brings it back.
                  if (SceneObject* panel = mainRef.Get()) panel->SetActive(false);
                  SettingsScreen::Open(*owner, [owner, mainRef, nameRef] {
                      if (SceneObject* panel = mainRef.Get()) panel->SetActive(true);
                      // The name may have changed while the settings were open, so the field is
                      // filled again from the runtime. Otherwise it could go on showing the old
                      // name.
                      const NetworkRuntime* runtime = NetworkRuntime::Current(*owner);
                      if (TextField* field = nameRef.Get(); field != nullptr && runtime != nullptr) {
                          field->text = runtime->playerName;
                      }
                  });
              });
    AddButton(engine, "Quit", "menu.quit"_text, CanvasRect::OnReference({kButtonLeft + halfRow + 16.0f, kFirstRow + 3.0f * kRowStep}, {halfRow, kButtonHeight}),
              kQuitColor, main.Object(), Call(control, &MenuControl::ExitGame));

    ImagePanel& multi = AddPanel(engine, kMultiPanel, "menu.multiplayer"_text, 4, false);
    // Runs the same operation as Start in the main panel.
    AddButton(engine, "CreateRoom", "menu.create_room"_text, Row(0), kPlayColor, multi.Object(), Call(control, &MenuControl::StartLocalGame));
    AddButton(engine, "ShowRoomList", "menu.room_list"_text, Row(1), kActionColor, multi.Object(), Call(control, &MenuControl::RoomListButton));
    // No action yet, because the direct-connect panel it opens does not exist at this point. It is
    // bound further down.
    Button& openDirect = AddButton(engine, "OpenDirectConnect", "menu.direct_connect"_text, Row(2), kActionColor, multi.Object(), nullptr);
    AddButton(engine, "Back", "menu.back"_text, Row(3), kBackColor, multi.Object(), Call(control, &MenuControl::Back));

    ImagePanel& rooms = AddPanel(engine, kRoomListPanel, "menu.room_list"_text, 3, false);
    AddLabel(engine, "ServersLabel", "menu.lan_rooms"_text, CanvasRect::OnReference({kButtonLeft, 284.0f}, {kButtonWidth, 36.0f}),
             26.0f, kTextColor, TextAlign::Left, &rooms.Object());
    // Shares the line of the rooms label: it starts 190 further right and is aligned to the right
    // edge of the buttons, 610 + 250 = 860.
    Label& roomStatus = AddLabel(engine, "RoomStatus", TextId{}, CanvasRect::OnReference({kButtonLeft + 190.0f, 286.0f}, {kButtonWidth - 190.0f, 32.0f}),
                                 21.0f, {1.0f, 0.85f, 0.45f, 1.0f}, TextAlign::Right, &rooms.Object());
    DropDown& servers = AddWidget<DropDown>(engine, "Servers", CanvasRect::OnReference({kButtonLeft, 324.0f}, {kButtonWidth, 56.0f}),
                                            &rooms.Object());
    servers.fontSize = 30.0f;
    // Call does not fit here, since this event passes the chosen index. The index is dropped and
    // ChooseMap gets no argument.
    servers.onValueChanged.Subscribe([control](int) {
        if (MenuControl* live = control.Get()) live->ChooseMap();
    });
    const float half = (kButtonWidth - 16.0f) / 2.0f;
    // The pair of buttons sits 16 below the drop-down, which ends at 324 + 56 = 380. These rows
    // are placed by hand and do not follow Row, so moving the drop-down means moving this too.
    const float pair = 396.0f;
    AddButton(engine, "Refresh", "menu.refresh"_text, CanvasRect::OnReference({kButtonLeft, pair}, {half, kButtonHeight}), kActionColor,
              rooms.Object(), Call(control, &MenuControl::Refresh));
    AddButton(engine, "EnterRoom", "menu.enter_room"_text, CanvasRect::OnReference({kButtonLeft + half + 16.0f, pair}, {half, kButtonHeight}),
              kPlayColor, rooms.Object(), Call(control, &MenuControl::EnterRoom));
    AddButton(engine, "Back", "menu.back"_text, CanvasRect::OnReference({kButtonLeft, pair + kButtonHeight + 16.0f}, {kButtonWidth, kButtonHeight}),
              kBackColor, rooms.Object(), Call(control, &MenuControl::Back));

    // MenuControl gets its widgets only now that all three panels are built. A panel or label
    // added for it must be wired here as well.
    menu.m_MainMenu = MakeRef(&main);
    menu.m_MultiMenu = MakeRef(&multi);
    menu.m_RoomList = MakeRef(&rooms);
    menu.m_HighScoreText = MakeRef(&score);
    menu.m_Dropdowm = MakeRef(&servers);
    menu.m_RoomStatus = MakeRef(&roomStatus);
    menu.m_Notice = MakeRef(&notice);

    // The direct-connect panel: its manager sits on an object that is always active, so it
    // starts with the scene; the panel itself opens over the multiplayer panel's place.
    SceneObject& direct = engine.CreateObject(kDirectConnect);
    BootstrapManager& bootstrap = direct.AddComponent<BootstrapManager>();
    ApplicationManager& application = direct.AddComponent<ApplicationManager>();
    const Ref<BootstrapManager> panelControl = MakeRef(&bootstrap);
    const Ref<ApplicationManager> quitter = MakeRef(&application);
    // A child of the always active object, so hiding the container hides all the direct-connect
    // widgets while both managers above stay active.
    SceneObject& container = engine.CreateObject(kDirectConnectPanel, &direct.transform);

    ImagePanel& background = AddWidget<ImagePanel>(
        engine, kDirectConnectBackground, CanvasRect::OnReference({150.0f, kPanelTop}, {600.0f, 420.0f}), &container);
    background.color = kPanelColor;
    background.cornerRadius = 16.0f;
    SceneObject& bg = background.Object();
    AddLabel(engine, "Header", "menu.direct_connect"_text, CanvasRect::OnReference({190.0f, kPanelTop + 14.0f}, {520.0f, 56.0f}), 40.0f,
             kHeaderColor, TextAlign::Centre, &bg);
    AddLabel(engine, "AddressLabel", "direct.address"_text, CanvasRect::OnReference({190.0f, 292.0f}, {520.0f, 36.0f}), 26.0f, kTextColor,
             TextAlign::Left, &bg);
    TextField& address = AddWidget<TextField>(engine, "Address", CanvasRect::OnReference({190.0f, 330.0f}, {520.0f, 56.0f}), &bg);
    address.fontSize = 32.0f;
    TranslatedText::Set(address, BootstrapManager::kMissingAddressText);
    Label& error = AddLabel(engine, "Error", TextId{}, CanvasRect::OnReference({190.0f, 392.0f}, {520.0f, 36.0f}), 26.0f,
                            {1.0f, 0.42f, 0.38f, 1.0f}, TextAlign::Left, &bg);
    // startThenEnter makes a handler from a start method of BootstrapManager. The handler runs the
    // method and then lets EnterMatchIfServing decide from the runtime whether there is a match to
    // enter. Everything is captured by value, because the handlers outlive these locals.
    const Ref<BootstrapManager> starter = panelControl;
    Engine* game = &engine;
    const auto startThenEnter = [starter, game](void (BootstrapManager::*start)()) {
        return [starter, game, start] {
            BootstrapManager* live = starter.Get();
            if (live == nullptr) return;
            (live->*start)();
            EnterMatchIfServing(*game);
        };
    };
    // Three buttons with gaps of 20 fill the panel's inner width: 3 * 160 + 2 * 20 = 520, from 190
    // to 710.
    const glm::vec2 third(160.0f, kButtonHeight);
    AddButton(engine, "Host", "direct.host"_text, CanvasRect::OnReference({190.0f, 440.0f}, third), kPlayColor, bg,
              startThenEnter(&BootstrapManager::HostButton), 30.0f);
    AddButton(engine, "Server", "direct.server"_text, CanvasRect::OnReference({370.0f, 440.0f}, third), kActionColor, bg,
              startThenEnter(&BootstrapManager::ServerButton), 30.0f);
    // Uses plain Call, unlike the two buttons before it: a client does not serve, so there is no
    // match for it to start from here.
    AddButton(engine, "Client", "direct.client"_text, CanvasRect::OnReference({550.0f, 440.0f}, third), kPlayColor, bg,
              Call(panelControl, &BootstrapManager::ClientButton), 30.0f);
    AddButton(engine, "QuitGame", "menu.quit"_text, CanvasRect::OnReference({190.0f, 528.0f}, {250.0f, kButtonHeight}), kQuitColor, bg,
              Call(quitter, &ApplicationManager::Quit), 30.0f);
    // Left without an action until the handler that swaps the panels is made below.
    Button& close = AddButton(engine, "Close", "direct.close"_text, CanvasRect::OnReference({460.0f, 528.0f}, {250.0f, kButtonHeight}),
                              kBackColor, bg, nullptr, 30.0f);

    // Parented to the container and not to the background, as is Disconnect. Both stand to the
    // right of the background, which ends at 750, and are not hidden with it.
    Button& help = AddButton(engine, "Help", "direct.help"_text, CanvasRect::OnReference({790.0f, 568.0f}, {200.0f, kButtonHeight}),
                             kActionColor, container, Call(panelControl, &BootstrapManager::ShowHelp), 30.0f);
    AddButton(engine, "Disconnect", "direct.disconnect"_text, CanvasRect::OnReference({1010.0f, 568.0f}, {200.0f, kButtonHeight}), kQuitColor,
              container, Call(panelControl, &BootstrapManager::ExitGame), 30.0f);

    ImagePanel& picture = AddWidget<ImagePanel>(engine, kHelpPicture, CanvasRect::OnReference({790.0f, kPanelTop}, {420.0f, 330.0f}),
                                                &container);
    picture.texture = Texture::Framed({0.96f, 0.93f, 0.82f, 1.0f}, {0.85f, 0.62f, 0.20f, 1.0f}, 84, 66, 2);
    SceneObject& page = picture.Object();
    const glm::vec4 ink(0.18f, 0.16f, 0.12f, 1.0f);
    AddLabel(engine, "HelpTitle", "direct.help_title"_text, CanvasRect::OnReference({810.0f, 234.0f}, {380.0f, 44.0f}), 32.0f,
             {0.55f, 0.30f, 0.05f, 1.0f}, TextAlign::Centre, &page);
    // The port is written into the help when the menu is built, as the value passed with each
    // line.
    const std::string port = std::to_string(settings.gamePort);
    const TextId lines[] = {"direct.help_join"_text, "direct.help_port"_text, "direct.help_host"_text,
                            "direct.help_server"_text, "direct.help_listen"_text};
    // The bound must match the number of entries in lines. The last one ends at 284 + 4 * 36 + 34
    // = 462, just above the button at 468, so a sixth line would need more room.
    for (int i = 0; i < 5; ++i) {
        AddLabel(engine, "HelpLine", lines[i],
                 CanvasRect::OnReference({814.0f, 284.0f + 36.0f * static_cast<float>(i)}, {380.0f, 34.0f}), 22.0f, ink,
                 TextAlign::Left, &page, {port});
    }
    AddButton(engine, "HideHelp", "direct.hide_help"_text, CanvasRect::OnReference({900.0f, 468.0f}, {200.0f, 64.0f}), kBackColor, page,
              Call(panelControl, &BootstrapManager::HideHelp), 28.0f);
    // The help page is switched off on its own as well as with the container. Otherwise opening
    // the direct-connect panel would show the help at once.
    page.SetActive(false);
    container.SetActive(false);

    // The same port that MenuControl was given, so both ways of hosting agree.
    bootstrap.port = settings.gamePort;
    bootstrap.m_ErrorText = MakeRef(&error);
    bootstrap.m_HostIpInput = MakeRef(&address);
    bootstrap.m_BgImg = MakeRef(&background);
    bootstrap.m_HelpImg = MakeRef(&picture);
    bootstrap.m_HelpButton = MakeRef(&help);

    // Bound last, once both panels exist: opening the direct-connect panel puts it in the
    // multiplayer panel's place (which stays the top of the menu stack), closing brings that back.
    const Ref<SceneObject> panelRef = container.SelfRef();
    const Ref<SceneObject> multiRef = multi.Object().SelfRef();
    // Makes the handler for either direction: swap(true) shows the direct-connect panel and hides
    // the multiplayer one, swap(false) does the reverse. Both panels are set in one press, so they
    // are not left open together.
    const auto swap = [panelRef, multiRef](bool open) {
        return [panelRef, multiRef, open] {
            if (SceneObject* panel = panelRef.Get()) panel->SetActive(open);
            if (SceneObject* multiPanel = multiRef.Get()) multiPanel->SetActive(!open);
        };
    };
    openDirect.onClick.Subscribe(swap(true));
    close.onClick.Subscribe(swap(false));

    // While a join is under way it covers the panel it started from; a join that comes to
    // nothing brings that panel back, the direct-connect one with its fields.
    ImagePanel& progress = AddWidget<ImagePanel>(engine, kJoinProgress,
                                                 CanvasRect::OnReference({kColumnLeft, kPanelTop + 40.0f}, {kColumnWidth, 240.0f}));
    progress.color = kPanelColor;
    progress.cornerRadius = 16.0f;
    Label& progressText = AddLabel(engine, "Text", TextId{}, CanvasRect::OnReference({kColumnLeft + 20.0f, kPanelTop + 70.0f}, {kColumnWidth - 40.0f, 48.0f}),
                                   32.0f, kHeaderColor, TextAlign::Centre, &progress.Object());
    // Watches the session from an object that is always active.
    JoinProgress& join = direct.AddComponent<JoinProgress>();
    join.m_Panel = progress.Object().SelfRef();
    join.m_Text = MakeRef(&progressText);
    // The two panels a join can start from: the room list and the direct-connect container.
    join.m_Covered = {rooms.Object().SelfRef(), container.SelfRef()};
    // Goes through BootstrapManager, which looks after the direct-connect panel's own widgets. The
    // Ref check covers a join given up after the manager is gone.
    join.onGaveUp.Subscribe([panelControl] {
        if (BootstrapManager* live = panelControl.Get()) live->ShowMenu();
    });
    AddButton(engine, "CancelJoin", "join.cancel"_text, CanvasRect::OnReference({kButtonLeft + 80.0f, kPanelTop + 150.0f}, {kButtonWidth - 160.0f, kButtonHeight}),
              kBackColor, progress.Object(), Call(MakeRef(&join), &JoinProgress::Cancel));
    progress.Object().SetActive(false);

    // Any press is the player's next action: a notice from before it has been read.
    const Ref<MenuNotice> shownNotice = MakeRef(&notice);
    // Has to stay the last step of Build: it reaches only buttons that exist by now, so one added
    // after it would not dismiss the notice. It adds a subscriber and leaves the handlers bound
    // above in place.
    for (SceneObject* object : engine.Objects()) {
        Button* button = object->GetComponent<Button>();
        // The engine's list can hold objects of other scenes, so the label's scene is used to pick
        // out this menu's buttons. Objects without a Button are passed over.
        if (button == nullptr || object->Scene() != lost.Object().Scene()) continue;
        button->onClick.Subscribe([shownNotice] {
            if (MenuNotice* live = shownNotice.Get()) live->Dismiss();
        });
    }
}

}  // namespace arena
