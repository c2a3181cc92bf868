/*
 * Builds the settings panel out of UI widgets in code and ties each widget to a field of one
 * shared UserSettings object. Open brings the settings up to date, creates the screen and calls
 * Build, which fills four pages and shows the first. A widget callback writes the setting, passes
 * it to the engine system concerned, and then Refresh redraws the shown values from the settings.
 * OnFrame reads raw key and gamepad edges to finish a rebind or leave the screen. Close saves the
 * settings before the object is destroyed, and a per-engine Home record remembers the open screen
 * and the frame it closed in.
 */
#include "app/settings_screen.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>
#include <utility>

#include "app/performance_overlay.h"
#include "app/user_settings.h"
#include "platform/audio/audio_system.h"
#include "platform/core/engine.h"
#include "platform/core/text_table.h"
#include "platform/input/input_state.h"
#include "platform/net/network_runtime.h"
#include "platform/render/gl_renderer.h"
#include "platform/ui/button.h"
#include "platform/ui/drop_down.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/label.h"
#include "platform/ui/presentation_system.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_field.h"
#include "platform/ui/touch_button.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/translated_text.h"

namespace arena {

namespace {

// Light enough that the match shows beside the panel: a render scale change is seen at once.
constexpr glm::vec4 kVeilColor{0.02f, 0.03f, 0.06f, 0.55f};
constexpr glm::vec4 kPanelColor{0.10f, 0.13f, 0.22f, 1.0f};
constexpr glm::vec4 kHeaderColor{0.92f, 0.94f, 1.00f, 1.0f};
constexpr glm::vec4 kTextColor{0.80f, 0.85f, 0.92f, 1.0f};
constexpr glm::vec4 kTabColor{0.24f, 0.28f, 0.38f, 1.0f};
constexpr glm::vec4 kChosenTabColor{0.20f, 0.45f, 0.80f, 1.0f};
constexpr glm::vec4 kKeyColor{0.26f, 0.32f, 0.46f, 1.0f};
constexpr glm::vec4 kWaitingColor{0.85f, 0.62f, 0.20f, 1.0f};
constexpr glm::vec4 kSharedColor{0.75f, 0.26f, 0.24f, 1.0f};
constexpr glm::vec4 kBackColor{0.38f, 0.42f, 0.52f, 1.0f};
constexpr glm::vec4 kWarningColor{1.0f, 0.45f, 0.40f, 1.0f};

// Indexed by the value of SettingsScreen::Page, in step with kPageNames. A new page needs an entry
// in both, a case in Build and a higher bound in the loops that count to 4.
constexpr TextId kPageTitles[] = {"settings.page_controls"_text, "settings.page_sound"_text,
                                  "settings.page_display"_text, "settings.page_player"_text};
// Indexed by position in ControlBindings::Actions(). BuildControls loops up to the size of that
// list, not of this one, so an action added there without a text here would be read past the end
// of the array.
constexpr TextId kActionTexts[] = {"settings.action_up"_text,    "settings.action_down"_text,
                                   "settings.action_left"_text,  "settings.action_right"_text,
                                   "settings.action_fire"_text,  "settings.action_pick"_text};
// The same pairing, with ControlBindings::PadActions().
constexpr TextId kPadActionTexts[] = {"settings.action_fire"_text, "settings.action_pick"_text};
// The position here is the option's index in the drop-down, which is cast straight to
// TouchControlsMode and back, so the order must be that of the enum.
constexpr TextId kTouchTexts[] = {"settings.touch_auto"_text, "settings.touch_always"_text,
                                  "settings.touch_never"_text};
// The order master, music, effects is repeated in the arrays of BuildSound and Refresh; an index
// means the same channel in all of them.
constexpr const char* kVolumeNames[] = {"master", "music", "effects"};
constexpr TextId kVolumeTexts[] = {"settings.volume_master"_text, "settings.volume_music"_text,
                                   "settings.volume_effects"_text};
// Sizes offered on every machine; BuildDisplay appends the current one when it is not among them.
constexpr std::pair<int, int> kWindowSizes[] = {{960, 540}, {1280, 720}, {1600, 900}, {1920, 1080}};
// Keys that always do their own thing (frame-rate line, full screen, screenshot): a rebind
// passes over them, so a screenshot taken while a key waits does not bind the screenshot key.
constexpr SDL_Scancode kKeptKeys[] = {SDL_SCANCODE_F3, SDL_SCANCODE_F11, SDL_SCANCODE_F12};

// State kept once per engine, which outlives any one screen. The settings pointer is borrowed:
// nothing here deletes it.
struct Home {
    UserSettings* settings = nullptr;
    // The screen while it is open: the in-game menu asks every frame, so it is not searched for.
    Ref<SettingsScreen> open;
    // Frame count at the last close, compared by TakesMenuKeys; -1 until a screen has closed.
    long long closedInFrame = -1;
};

// A rectangle given by its top-left corner on the reference canvas, kept centred on the screen.
CanvasRect At(float x, float y, float width, float height) {
    // Turns a corner position into an offset between centres. The panel at x 140 with width 1000
    // has its centre at 640, and taking off half the reference width leaves its distance from the
    // middle of the screen.
    return CanvasRect::Centred({0.5f, 0.5f}, {x + 0.5f * width - 0.5f * Canvas::kReferenceWidth,
                                              y + 0.5f * height - 0.5f * Canvas::kReferenceHeight},
                               {width, height});
}

template <class T>
T& Add(Engine& engine, const std::string& name, const CanvasRect& rect, SceneObject& parent) {
    return CreateWidget<T>(engine, name, rect, &parent.transform);
}

Label& AddLabel(Engine& engine, const std::string& name, TextId text, const CanvasRect& rect, float fontSize,
                SceneObject& parent, TextAlign align = TextAlign::Left, glm::vec4 color = kTextColor) {
    Label& label = Add<Label>(engine, name, rect, parent);
    // The widget is given the text's id instead of a finished string, so that
    // TranslatedText::ApplyAll can put in the new words after a change of language.
    TranslatedText::Set(label, text);
    label.fontSize = fontSize;
    label.color = color;
    label.align = align;
    return label;
}

// The button comes back without a caption. Callers either set a translated text on it or leave the
// caption to Refresh, as for the key, gamepad and on/off buttons.
Button& AddButton(Engine& engine, const std::string& name, const CanvasRect& rect, glm::vec4 color, float fontSize,
                  SceneObject& parent, std::function<void()> action) {
    Button& button = Add<Button>(engine, name, rect, parent);
    button.color = color;
    button.fontSize = fontSize;
    button.onClick.Subscribe(std::move(action));
    return button;
}

// Depth-first search below root, root itself excluded; the first object with the name wins, so
// names must be unique within the screen. That is why a row's label is called "FullscreenLabel"
// while its button is "Fullscreen".
SceneObject* Descendant(const SceneObject& root, const std::string& name) {
    for (Transform* child : root.transform.Children()) {
        if (child->Object().name == name) return &child->Object();
        if (SceneObject* found = Descendant(child->Object(), name)) return found;
    }
    return nullptr;
}

// Null both when no object has the name and when the first one that has it lacks a T. Callers test
// the result, so a missing widget is passed over.
template <class T>
T* Find(const SceneObject& root, const std::string& name) {
    SceneObject* object = Descendant(root, name);
    return object != nullptr ? object->GetComponent<T>() : nullptr;
}

// SDL names gamepad buttons in lower case ("a", "leftshoulder"); pads print them in capitals.
std::string Upper(std::string name) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Rounds instead of cutting off: 0.29 * 100.0 comes out just below 29 in binary floating point,
// and a bare cast to int would show 28%.
std::string Percent(double share) { return std::to_string(static_cast<int>(std::lround(share * 100.0))) + "%"; }

// Each language's own name for itself, read from its table.
std::string LanguageName(Engine& engine, const std::string& language) {
    // For the language "en" this reads /lang/en.json. When the file cannot be read or has no entry
    // for its own name, the language code itself is shown, so the list never has a gap.
    const DataFolder::ReadResult read = TextTable::Folder(engine).ReadWholeFile("/lang/" + language + ".json");
    if (!read.text) return language;
    std::string error;
    const auto texts = TextTable::Parse(*read.text, error);
    const auto found = texts.find(TextTable::kLanguageName.id);
    return found != texts.end() ? found->second : language;
}

// Without an audio system nothing happens here, yet the volumes stay in the settings and are saved
// as usual.
void ApplySound(Engine& engine, const UserSettings::SoundSettings& sound) {
    AudioSystem* audio = engine.GetSystem<AudioSystem>();
    if (audio == nullptr) return;
    audio->SetMasterVolume(static_cast<float>(sound.master));
    audio->SetVolume(SoundSource::Channel::Music, static_cast<float>(sound.music));
    audio->SetVolume(SoundSource::Channel::Effects, static_cast<float>(sound.effects));
}

void ApplyOverlay(Engine& engine, bool shown) {
    for (SceneObject* object : engine.Objects()) {
        if (PerformanceOverlay* overlay = object->GetComponent<PerformanceOverlay>()) overlay->shown = shown;
    }
}

}  // namespace

// An open screen holds its own copy of the pointer, taken in Open. A new pointer set here reaches
// only screens opened later, and the old object must live until the open one is gone.
void SettingsScreen::UseSettings(Engine& engine, UserSettings* settings) { engine.PerEngine<Home>().settings = settings; }

UserSettings* SettingsScreen::SettingsOf(Engine& engine) { return engine.PerEngine<Home>().settings; }

void SettingsScreen::ApplyAll(Engine& engine, UserSettings& settings) {
    InputState::Of(engine).SetBindings(settings.controls);
    TouchControls::Of(engine).mode = settings.touchControls;
    ApplySound(engine, settings.sound);
    ApplyOverlay(engine, settings.frameRateOverlay);
    TextTable& texts = TextTable::Of(engine);
    // The table is loaded only when the language differs. If loading fails, the settings take over
    // the language the table reports, so that the stored choice and the words on screen agree.
    if (texts.Language() != settings.language && !texts.Load(TextTable::Folder(engine), settings.language, engine.GetLog())) {
        engine.GetLog().Error("Ignoring the language " + settings.language + ": it has no texts; using " +
                              texts.Language());
        settings.language = texts.Language();
    }
    // Comes last because it writes texts out of the table, which must be the final one by now.
    TranslatedText::ApplyAll(engine);
}

void SettingsScreen::TakeWindowState(Engine& engine, UserSettings& settings) {
    const PresentationSystem* presentation = engine.GetSystem<PresentationSystem>();
    const Window* window = presentation != nullptr ? presentation->GetWindow() : nullptr;
    // With no window the saved fullscreen flag and size are left as they were.
    if (window == nullptr) return;
    settings.window.fullscreen = window->IsFullscreen();
    if (!settings.window.fullscreen) window->DrawableSize(settings.window.width, settings.window.height);
}

SettingsScreen* SettingsScreen::Open(Engine& engine, std::function<void()> onClosed) {
    UserSettings* settings = SettingsOf(engine);
    if (settings == nullptr) {
        engine.GetLog().Error("No settings to show");
        return nullptr;
    }
    Home& home = engine.PerEngine<Home>();
    // A second call while the screen is open returns that screen, and the onClosed passed with it
    // is dropped; the first caller's callback stays in force.
    if (SettingsScreen* open = home.open.Get()) return open;
    // Must run before Build: BuildDisplay puts the size found here into its list, and the first
    // Refresh shows the fullscreen state.
    TakeWindowState(engine, *settings);
    // F3 may have switched the frame-rate line since.
    if (const PerformanceOverlay* overlay = engine.FindFirst<PerformanceOverlay>()) settings->frameRateOverlay = overlay->shown;
    SettingsScreen& screen = engine.CreateObject(kObjectName).AddComponent<SettingsScreen>();
    // Set before Build, which reads m_Settings while creating the widgets and would otherwise
    // follow a null pointer.
    screen.m_Settings = settings;
    screen.m_OnClosed = std::move(onClosed);
    home.open = MakeRef(&screen);
    screen.Build();
    return &screen;
}

bool SettingsScreen::TakesMenuKeys(Engine& engine) {
    const Home& home = engine.PerEngine<Home>();
    // The closing frame counts too. A menu that runs later in that frame still sees the same
    // Escape press and would act on it a second time.
    return home.open.Get() != nullptr || home.closedInFrame == engine.GetTime().frameCount;
}

void SettingsScreen::Build() {
    Engine& engine = GetEngine();
    SceneObject& root = Object();
    // Callbacks capture this Ref and not the raw pointer, look the screen up at each call, and do
    // nothing once it is gone.
    const Ref<SettingsScreen> self = MakeRef(this);
    Add<ImagePanel>(engine, "Veil", CanvasRect::TopLeft({0.0f, 0.0f}, {Canvas::kReferenceWidth, Canvas::kReferenceHeight}), root)
        .color = kVeilColor;
    ImagePanel& box = Add<ImagePanel>(engine, "Box", At(140.0f, 30.0f, 1000.0f, 660.0f), root);
    box.color = kPanelColor;
    box.cornerRadius = 16.0f;
    AddLabel(engine, "Header", "settings.title"_text, At(140.0f, 40.0f, 1000.0f, 60.0f), 40.0f, root, TextAlign::Centre,
             kHeaderColor);
    for (int i = 0; i < 4; ++i) {
        // Tabs start at x 180, 416, 652 and 888, each 216 wide with a gap of 20. The last ends at
        // 1104, inside the panel's right edge at 1140.
        const CanvasRect place = At(180.0f + 236.0f * static_cast<float>(i), 108.0f, 216.0f, 56.0f);
        Button& tab = AddButton(engine, std::string("Tab.") + kPageNames[i], place, kTabColor, 28.0f, root, [self, i] {
            if (SettingsScreen* live = self.Get()) live->ShowPage(static_cast<Page>(i));
        });
        TranslatedText::Set(tab, kPageTitles[i]);
        // Each page is a parent object for its widgets, so ShowPage can switch a whole page with
        // one SetActive call.
        SceneObject& page = engine.CreateObject(std::string("Page.") + kPageNames[i], &root.transform);
        switch (static_cast<Page>(i)) {
            case Page::Controls: BuildControls(page); break;
            case Page::Sound: BuildSound(page); break;
            case Page::Display: BuildDisplay(page); break;
            case Page::Player: BuildPlayer(page); break;
        }
    }
    Button& back = AddButton(engine, kBack, At(490.0f, 606.0f, 300.0f, 64.0f), kBackColor, 32.0f, root, [self] {
        if (SettingsScreen* live = self.Get()) live->Close();
    });
    TranslatedText::Set(back, "settings.back"_text);
    // Has to follow the loop, since it finds pages and tabs by name. Its Refresh also gives the
    // widgets their first values.
    ShowPage(Page::Controls);
}

void SettingsScreen::BuildControls(SceneObject& page) {
    Engine& engine = GetEngine();
    const Ref<SettingsScreen> self = MakeRef(this);
    // Makes the click handler for one row. The Binding is copied into it, so each button remembers
    // its own action and device after the loop has ended.
    const auto rebind = [self](Binding binding) {
        return [self, binding] {
            if (SettingsScreen* live = self.Get()) live->StartRebind(binding);
        };
    };
    AddLabel(engine, "KeyboardHeader", "settings.keyboard"_text, At(200.0f, 182.0f, 400.0f, 44.0f), 30.0f, page,
             TextAlign::Left, kHeaderColor);
    for (int i = 0; i < static_cast<int>(ControlBindings::Actions().size()); ++i) {
        // Rows are 56 apart: the sixth starts at 232 + 5 * 56 = 512 and ends at 558, clear of the
        // Back button at 606.
        const float y = 232.0f + 56.0f * static_cast<float>(i);
        const std::string name = ControlBindings::Actions()[static_cast<std::size_t>(i)].name;
        AddLabel(engine, "KeyLabel." + name, kActionTexts[i], At(200.0f, y, 170.0f, 46.0f), 26.0f, page);
        AddButton(engine, "Key." + name, At(380.0f, y, 220.0f, 46.0f), kKeyColor, 24.0f, page, rebind({i, false}));
    }
    AddLabel(engine, "GamepadHeader", "settings.gamepad"_text, At(680.0f, 182.0f, 400.0f, 44.0f), 30.0f, page,
             TextAlign::Left, kHeaderColor);
    for (int i = 0; i < static_cast<int>(ControlBindings::PadActions().size()); ++i) {
        const float y = 232.0f + 56.0f * static_cast<float>(i);
        const std::string name = ControlBindings::PadActions()[static_cast<std::size_t>(i)].name;
        AddLabel(engine, "PadLabel." + name, kPadActionTexts[i], At(680.0f, y, 170.0f, 46.0f), 26.0f, page);
        AddButton(engine, "Pad." + name, At(860.0f, y, 220.0f, 46.0f), kKeyColor, 24.0f, page, rebind({i, true}));
    }
    AddLabel(engine, "RebindHint", "settings.rebind_hint"_text, At(680.0f, 350.0f, 420.0f, 90.0f), 22.0f, page,
             TextAlign::TopLeft);
    Button& reset = AddButton(engine, kReset, At(680.0f, 448.0f, 400.0f, 56.0f), kBackColor, 28.0f, page, [self] {
        SettingsScreen* live = self.Get();
        if (live == nullptr) return;
        // A rebind still waiting is dropped first; otherwise the next key pressed would overwrite
        // one of the defaults just restored.
        live->m_Waiting.reset();
        live->m_Settings->controls = ControlBindings{};
        live->ApplyBindings();
    });
    TranslatedText::Set(reset, "settings.reset_controls"_text);
    AddLabel(engine, kSharedWarning, "settings.shared_warning"_text, At(680.0f, 514.0f, 420.0f, 40.0f), 24.0f, page,
             TextAlign::Left, kWarningColor);
}

void SettingsScreen::BuildSound(SceneObject& page) {
    Engine& engine = GetEngine();
    const Ref<SettingsScreen> self = MakeRef(this);
    for (int i = 0; i < 3; ++i) {
        const float y = 220.0f + 96.0f * static_cast<float>(i);
        const std::string name = kVolumeNames[i];
        AddLabel(engine, "VolumeLabel." + name, kVolumeTexts[i], At(220.0f, y, 220.0f, 48.0f), 30.0f, page);
        Slider& slider = Add<Slider>(engine, "Volume." + name, At(450.0f, y + 4.0f, 440.0f, 40.0f), page);
        // Refresh, called at the end, moves the slider to the rounded value and rewrites the
        // percentage: 0.637 becomes 0.64 and shows as 64%.
        slider.onValueChanged.Subscribe([self, i](float value) {
            SettingsScreen* live = self.Get();
            if (live == nullptr) return;
            UserSettings::SoundSettings& sound = live->m_Settings->sound;
            double* shares[] = {&sound.master, &sound.music, &sound.effects};
            // In whole percents, so the saved file reads well.
            *shares[i] = std::round(value * 100.0) / 100.0;
            ApplySound(live->GetEngine(), sound);
            live->Refresh();
        });
        Label& value = Add<Label>(engine, "VolumeValue." + name, At(910.0f, y, 140.0f, 48.0f), page);
        value.fontSize = 30.0f;
        value.align = TextAlign::Left;
    }
}

void SettingsScreen::BuildDisplay(SceneObject& page) {
    Engine& engine = GetEngine();
    const Ref<SettingsScreen> self = MakeRef(this);
    // Wraps a change so that it runs only while the screen lives and is followed by Refresh. The
    // generic parameters let one wrapper serve buttons, which pass no value, and sliders and
    // drop-downs, which pass one.
    const auto live = [self](auto change) {
        return [self, change](auto... value) {
            if (SettingsScreen* screen = self.Get()) {
                change(*screen, value...);
                screen->Refresh();
            }
        };
    };
    // Adds the label of a row and returns the row's y, so the control beside it lines up. Indices
    // 0 to 4 give 196, 268, 340, 412 and 484.
    const auto row = [&](const char* name, TextId text, int index) {
        const float y = 196.0f + 72.0f * static_cast<float>(index);
        AddLabel(engine, std::string(name) + "Label", text, At(220.0f, y, 260.0f, 52.0f), 30.0f, page);
        return y;
    };
    float y = row(kFullscreen, "settings.fullscreen"_text, 0);
    AddButton(engine, kFullscreen, At(500.0f, y, 220.0f, 52.0f), kKeyColor, 28.0f, page, live([](SettingsScreen& screen) {
                  UserSettings& settings = *screen.m_Settings;
                  // The setting flips even when there is no window to switch; it is then simply
                  // saved.
                  settings.window.fullscreen = !settings.window.fullscreen;
                  auto* presentation = screen.GetEngine().GetSystem<PresentationSystem>();
                  if (Window* window = presentation != nullptr ? presentation->GetWindow() : nullptr) {
                      window->SetFullscreen(settings.window.fullscreen);
                  }
              }));

    y = row(kWindowSize, "settings.window_size"_text, 1);
    DropDown& sizes = Add<DropDown>(engine, kWindowSize, At(500.0f, y, 300.0f, 52.0f), page);
    sizes.fontSize = 28.0f;
    m_WindowSizes.assign(std::begin(kWindowSizes), std::end(kWindowSizes));
    const std::pair<int, int> saved{m_Settings->window.width, m_Settings->window.height};
    // A size such as 1366 x 768, dragged by hand or given at the start, is appended as the fifth
    // entry, so the drop-down has an option to show for it.
    if (std::find(m_WindowSizes.begin(), m_WindowSizes.end(), saved) == m_WindowSizes.end()) m_WindowSizes.push_back(saved);
    for (const auto& [width, height] : m_WindowSizes) sizes.AddOption(std::to_string(width) + " x " + std::to_string(height));
    // The index points into m_WindowSizes, which was filled in the same order as the options. The
    // list is a member because this runs long after BuildDisplay has returned.
    sizes.onValueChanged.Subscribe(live([](SettingsScreen& screen, int index) {
        UserSettings& settings = *screen.m_Settings;
        std::tie(settings.window.width, settings.window.height) = screen.m_WindowSizes[static_cast<std::size_t>(index)];
        auto* presentation = screen.GetEngine().GetSystem<PresentationSystem>();
        if (Window* window = presentation != nullptr ? presentation->GetWindow() : nullptr) {
            window->SetSize(settings.window.width, settings.window.height);
        }
    }));

    y = row(kRenderScale, "settings.render_scale"_text, 2);
    Slider& scale = Add<Slider>(engine, kRenderScale, At(500.0f, y + 6.0f, 380.0f, 40.0f), page);
    scale.minimum = GlRenderer::kMinimumRenderScale;
    scale.maximum = GlRenderer::kMaximumRenderScale;
    scale.onValueChanged.Subscribe(live([](SettingsScreen& screen, float value) {
        // In steps of a twentieth, so the saved value reads well.
        const double stepped = std::round(value * 20.0) / 20.0;
        // From here on the settings hold a scale of their own. Until the slider is first moved the
        // value may be unset, and Refresh then shows what the renderer uses.
        screen.m_Settings->window.renderScale = stepped;
        if (auto* presentation = screen.GetEngine().GetSystem<PresentationSystem>()) {
            presentation->GetRenderer().SetRenderScale(static_cast<float>(stepped));
        }
    }));
    Label& shownScale = Add<Label>(engine, std::string(kRenderScale) + "Value", At(900.0f, y, 140.0f, 52.0f), page);
    shownScale.fontSize = 30.0f;
    shownScale.align = TextAlign::Left;

    y = row(kTouchControls, "settings.touch_controls"_text, 3);
    DropDown& touch = Add<DropDown>(engine, kTouchControls, At(500.0f, y, 300.0f, 52.0f), page);
    touch.fontSize = 28.0f;
    touch.onValueChanged.Subscribe(live([](SettingsScreen& screen, int index) {
        screen.m_Settings->touchControls = static_cast<TouchControlsMode>(index);
        TouchControls::Of(screen.GetEngine()).mode = screen.m_Settings->touchControls;
    }));

    y = row(kFrameRate, "settings.frame_rate"_text, 4);
    AddButton(engine, kFrameRate, At(500.0f, y, 220.0f, 52.0f), kKeyColor, 28.0f, page, live([](SettingsScreen& screen) {
                  screen.m_Settings->frameRateOverlay = !screen.m_Settings->frameRateOverlay;
                  ApplyOverlay(screen.GetEngine(), screen.m_Settings->frameRateOverlay);
              }));
}

void SettingsScreen::BuildPlayer(SceneObject& page) {
    Engine& engine = GetEngine();
    const Ref<SettingsScreen> self = MakeRef(this);
    AddLabel(engine, "PlayerNameLabel", "settings.player_name"_text, At(220.0f, 230.0f, 220.0f, 52.0f), 30.0f, page);
    TextField& name = Add<TextField>(engine, kPlayerName, At(460.0f, 230.0f, 440.0f, 52.0f), page);
    name.fontSize = 30.0f;
    // The field gets its text only here. Refresh leaves it alone, so a redraw does not disturb
    // what is being typed.
    name.text = m_Settings->playerName;
    TranslatedText::Set(name, "menu.name_placeholder"_text);
    name.onValueChanged.Subscribe([self](const std::string& typed) {
        SettingsScreen* live = self.Get();
        if (live == nullptr) return;
        live->m_Settings->playerName = typed;
        // When a network runtime exists it has its own copy of the name, which must follow each
        // edit.
        if (NetworkRuntime* runtime = NetworkRuntime::Current(live->GetEngine())) runtime->playerName = typed;
    });
    AddLabel(engine, "PlayerNameNote", "settings.player_name_note"_text, At(460.0f, 290.0f, 560.0f, 36.0f), 22.0f, page);

    AddLabel(engine, "LanguageLabel", "settings.language"_text, At(220.0f, 360.0f, 220.0f, 52.0f), 30.0f, page);
    DropDown& languages = Add<DropDown>(engine, kLanguage, At(460.0f, 360.0f, 300.0f, 52.0f), page);
    languages.fontSize = 28.0f;
    // Kept in the order of the options, so that an option's index can be turned back into a
    // language code by ChooseLanguage.
    m_Languages = TextTable::Available(TextTable::Folder(engine));
    for (const std::string& language : m_Languages) languages.AddOption(LanguageName(engine, language));
    languages.onValueChanged.Subscribe([self](int index) {
        if (SettingsScreen* live = self.Get()) live->ChooseLanguage(index);
    });
}

void SettingsScreen::ChooseLanguage(int index) {
    if (index < 0 || index >= static_cast<int>(m_Languages.size())) return;
    m_Settings->language = m_Languages[static_cast<std::size_t>(index)];
    // Goes through the full ApplyAll because that holds the loading and its fallback; the other
    // settings are merely put into effect again. If the load fails, the Refresh below sets the
    // drop-down back to the language in use.
    ApplyAll(GetEngine(), *m_Settings);
    Refresh();
}

void SettingsScreen::ShowPage(Page page) {
    m_Page = page;
    // Leaving a rebind waiting would let a page that is no longer visible swallow the next key.
    m_Waiting.reset();
    for (int i = 0; i < 4; ++i) {
        const bool shown = static_cast<Page>(i) == page;
        if (SceneObject* object = Descendant(Object(), std::string("Page.") + kPageNames[i])) object->SetActive(shown);
        if (Button* tab = Find<Button>(Object(), std::string("Tab.") + kPageNames[i])) {
            tab->color = shown ? kChosenTabColor : kTabColor;
        }
    }
    Refresh();
}

// Runs after each change, often from inside a widget's own callback. Sliders and drop-downs are
// therefore set with SetValueWithoutNotify; a notifying setter would call the callback again, and
// that would call Refresh again.
void SettingsScreen::Refresh() {
    const SceneObject& root = Object();
    const TextTable& texts = TextTable::Of(GetEngine());
    const ControlBindings& controls = m_Settings->controls;
    const std::vector<std::string> sharedKeys = controls.SharedKeys();
    const std::vector<std::string> sharedButtons = controls.SharedButtons();
    // Waiting outranks shared: a button that waits for a new key shows the prompt in the waiting
    // colour even if its present key is used twice.
    const auto shows = [&](Button* button, bool waiting, bool shared, std::string name, TextId prompt) {
        if (button == nullptr) return;
        button->caption = waiting ? texts.Get(prompt) : std::move(name);
        button->color = waiting ? kWaitingColor : shared ? kSharedColor : kKeyColor;
    };
    for (std::size_t i = 0; i < ControlBindings::Actions().size(); ++i) {
        const ControlBindings::Action& action = ControlBindings::Actions()[i];
        // The gamepad flag has to be compared as well, since action 0 exists in both the key list
        // and the gamepad list.
        const bool waiting = m_Waiting && !m_Waiting->gamepad && m_Waiting->action == static_cast<int>(i);
        const bool shared = std::find(sharedKeys.begin(), sharedKeys.end(), action.name) != sharedKeys.end();
        shows(Find<Button>(root, std::string("Key.") + action.name), waiting, shared,
              ControlBindings::NameOf(controls.*action.key), "settings.press_key"_text);
    }
    for (std::size_t i = 0; i < ControlBindings::PadActions().size(); ++i) {
        const ControlBindings::PadAction& action = ControlBindings::PadActions()[i];
        const bool waiting = m_Waiting && m_Waiting->gamepad && m_Waiting->action == static_cast<int>(i);
        const bool shared = std::find(sharedButtons.begin(), sharedButtons.end(), action.name) != sharedButtons.end();
        shows(Find<Button>(root, std::string("Pad.") + action.name), waiting, shared,
              Upper(ControlBindings::NameOf(controls.*action.button)), "settings.press_button"_text);
    }
    if (SceneObject* warning = Descendant(root, kSharedWarning)) {
        // One warning covers both devices and is hidden as soon as neither has an input used by
        // two actions.
        warning->SetActive(!sharedKeys.empty() || !sharedButtons.empty());
    }

    const UserSettings::SoundSettings& sound = m_Settings->sound;
    const double shares[] = {sound.master, sound.music, sound.effects};
    for (int i = 0; i < 3; ++i) {
        if (Slider* slider = Find<Slider>(root, std::string("Volume.") + kVolumeNames[i])) {
            slider->SetValueWithoutNotify(static_cast<float>(shares[i]));
        }
        if (Label* value = Find<Label>(root, std::string("VolumeValue.") + kVolumeNames[i])) value->text = Percent(shares[i]);
    }

    const auto onOff = [&](bool on) { return texts.Get(on ? "settings.on"_text : "settings.off"_text); };
    if (Button* fullscreen = Find<Button>(root, kFullscreen)) fullscreen->caption = onOff(m_Settings->window.fullscreen);
    if (Button* frameRate = Find<Button>(root, kFrameRate)) frameRate->caption = onOff(m_Settings->frameRateOverlay);
    if (DropDown* sizes = Find<DropDown>(root, kWindowSize)) {
        const std::pair<int, int> chosen{m_Settings->window.width, m_Settings->window.height};
        const auto found = std::find(m_WindowSizes.begin(), m_WindowSizes.end(), chosen);
        sizes->SetValueWithoutNotify(static_cast<int>(found - m_WindowSizes.begin()));
    }
    auto* presentation = GetEngine().GetSystem<PresentationSystem>();
    // The saved scale comes first, then the renderer's current one, and the maximum when there is
    // no renderer to ask.
    const float scale = m_Settings->window.renderScale ? static_cast<float>(*m_Settings->window.renderScale)
                        : presentation != nullptr ? presentation->GetRenderer().RenderScale()
                                                  : GlRenderer::kMaximumRenderScale;
    if (Slider* slider = Find<Slider>(root, kRenderScale)) slider->SetValueWithoutNotify(scale);
    if (Label* value = Find<Label>(root, std::string(kRenderScale) + "Value")) value->text = Percent(scale);
    if (DropDown* touch = Find<DropDown>(root, kTouchControls)) {
        // The options are translated words, so they are rebuilt each time to follow a change of
        // language. The chosen index is set after that, once the options exist again.
        touch->ClearOptions();
        for (TextId text : kTouchTexts) touch->AddOption(texts.Get(text));
        touch->SetValueWithoutNotify(static_cast<int>(m_Settings->touchControls));
    }
    if (DropDown* languages = Find<DropDown>(root, kLanguage)) {
        // Looks for the language of the loaded table, not the one in the settings, so the list
        // shows what is really on screen.
        const auto found = std::find(m_Languages.begin(), m_Languages.end(), texts.Language());
        languages->SetValueWithoutNotify(static_cast<int>(found - m_Languages.begin()));
    }
}

void SettingsScreen::StartRebind(Binding binding) {
    // There is one waiting slot: a click on another row moves the wait there, and the earlier row
    // goes back to its old key.
    m_Waiting = binding;
    Refresh();
}

// Call only while m_Waiting is set. The code is a scancode or a gamepad button depending on the
// binding, and OnFrame has already matched the device. A key that another action uses is accepted,
// and Refresh then marks both rows.
void SettingsScreen::Rebind(int code) {
    const Binding binding = *m_Waiting;
    // Cleared before ApplyBindings, whose Refresh would otherwise still draw the prompt.
    m_Waiting.reset();
    ControlBindings& controls = m_Settings->controls;
    if (binding.gamepad) {
        controls.*ControlBindings::PadActions()[static_cast<std::size_t>(binding.action)].button =
            static_cast<SDL_GameControllerButton>(code);
    } else {
        controls.*ControlBindings::Actions()[static_cast<std::size_t>(binding.action)].key = static_cast<SDL_Scancode>(code);
    }
    ApplyBindings();
}

void SettingsScreen::ApplyBindings() {
    Engine& engine = GetEngine();
    InputState& input = InputState::Of(engine);
    // The settings already hold the new bindings, so the old ones can be had only from the input
    // state. They are copied here and replaced after the loop, once the on-screen buttons have
    // been matched against them.
    const ControlBindings before = input.Bindings();
    const ControlBindings& after = m_Settings->controls;
    // The on-screen buttons of a match hold their key and gamepad button: they move along.
    for (SceneObject* object : engine.Objects()) {
        TouchButton* button = object->GetComponent<TouchButton>();
        if (button == nullptr) continue;
        for (const ControlBindings::Action& action : ControlBindings::Actions()) {
            if (button->key == before.*action.key) {
                button->key = after.*action.key;
                // Stops at the first match. Suppose an action moves from A to B and a later one
                // used to be on B: going on would match the fresh B and carry the button over to
                // the later action's key.
                break;
            }
        }
        for (const ControlBindings::PadAction& action : ControlBindings::PadActions()) {
            if (button->gamepadButton == before.*action.button) {
                button->gamepadButton = after.*action.button;
                break;
            }
        }
    }
    input.SetBindings(after);
    Refresh();
}

void SettingsScreen::OnFrame() {
    for (const ButtonEdge& edge : InputState::Of(GetEngine()).ButtonEdges()) {
        if (!edge.down) continue;
        const bool key = edge.source == ButtonEdge::Source::Key;
        // The source is tested along with the code, because keys and gamepad buttons are numbered
        // separately and the same number can occur in both.
        const bool leaves = (key && edge.code == SDL_SCANCODE_ESCAPE) || (!key && edge.code == SDL_CONTROLLER_BUTTON_START);
        // During a wait, Escape or Start only cancels the rebind, and a second press closes the
        // screen. An input from the other device is ignored: a key press leaves a row that waits
        // for a gamepad button waiting.
        if (m_Waiting) {
            if (leaves) {
                m_Waiting.reset();
                Refresh();
            } else if (key != m_Waiting->gamepad &&
                       !(key && std::find(std::begin(kKeptKeys), std::end(kKeptKeys), edge.code) != std::end(kKeptKeys))) {
                // Ends the wait, so a second key that went down in the same frame is not bound as
                // well.
                Rebind(edge.code);
            }
        } else if (leaves) {
            Close();
            // The screen has been destroyed by now, so the remaining edges must not be handled.
            return;
        }
    }
}

void SettingsScreen::Close() {
    Engine& engine = GetEngine();
    // Back and Escape can both arrive in one frame. The second call stops here, so the settings
    // are saved and the callback runs only once.
    if (Object().IsDestroyed()) return;
    m_Settings->Save();
    Home& home = engine.PerEngine<Home>();
    home.closedInFrame = engine.GetTime().frameCount;
    // Cleared before the callback runs, so that a callback which opens the settings again gets a
    // new screen and not the one being destroyed.
    home.open.Reset();
    // Moved into a local because the member belongs to an object that is destroyed before the
    // callback is called.
    std::function<void()> closed = std::move(m_OnClosed);
    engine.Destroy(Object());
    if (closed) closed();
}

}  // namespace arena
