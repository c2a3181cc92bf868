/*
 * Operates the settings screen as a player would, by clicking its widgets and pressing keys, and
 * checks that a change arrives in three places: the settings object, the running engine and, once
 * the screen closes, the JSON file. The fixture opens the screen over a real start menu scene. One
 * test comes in from the in-game menu instead, and one uses a real window to compare the display
 * page with it.
 */
#include "app/settings_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/in_game_menu.h"
#include "app/performance_overlay.h"
#include "app/user_settings.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/sound_library.h"
#include "platform/audio/sound_source.h"
#include "platform/core/text_table.h"
#include "platform/input/input_state.h"
#include "platform/ui/drop_down.h"
#include "platform/ui/label.h"
#include "platform/ui/presentation_system.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_field.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/touch_button.h"
#include "tests/app/start_menu_harness.h"

namespace arena {
namespace {

using testing::Child;
using testing::MenuScene;
using testing::Named;

// The start menu with a sound output (OpenAL Soft's null device on machines without a sound
// card), the player's settings in a file of the test's own, and the settings screen opened
// from the menu's button.
class SettingsScreenTest : public ::testing::Test {
protected:
    // The last argument 0 keeps a value already set in the environment, so a run can still choose
    // another sound driver.
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }

    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("arena-settings-screen-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was broken off may have left its settings file behind; the test has to start
        // from the defaults.
        std::filesystem::remove_all(folder);
        scene = std::make_unique<MenuScene>([this](Engine& engine) {
            audio = &engine.AddSystem(std::make_unique<AudioSystem>(engine));
        });
        settings = std::make_unique<UserSettings>(folder / "settings.json", engine().GetLog());
        // The screen works on this object through a plain pointer, so the settings must outlive
        // the scene. ApplyAll then brings the engine in line with them before a test begins.
        SettingsScreen::UseSettings(engine(), settings.get());
        SettingsScreen::ApplyAll(engine(), *settings);
    }
    void TearDown() override {
        // The scene goes before the settings its engine points to; the fixture's members alone are
        // destroyed only after this.
        scene.reset();
        std::filesystem::remove_all(folder);
    }

    Engine& engine() { return scene->engine(); }
    SettingsScreen* Screen() { return engine().FindFirst<SettingsScreen>(); }
    void OpenFromTheMenu() {
        scene->ButtonOn(StartMenuScene::kMainPanel, StartMenuScene::kOpenSettings).Click();
        ASSERT_NE(Screen(), nullptr);
    }
    // Searches depth first and returns the first match, or null. Inactive objects are found too,
    // which the tests need for hidden warnings and for pages that are not in front.
    static SceneObject* Descendant(const SceneObject& root, const std::string& name) {
        for (Transform* child : root.transform.Children()) {
            if (child->Object().name == name) return &child->Object();
            if (SceneObject* found = Descendant(child->Object(), name)) return found;
        }
        return nullptr;
    }
    // A widget of the open screen.
    template <class T>
    T& Widget(const std::string& name) {
        SceneObject* object = Screen() != nullptr ? Descendant(Screen()->Object(), name) : nullptr;
        EXPECT_NE(object, nullptr) << name;
        return *object->GetComponent<T>();
    }
    // One frame in which the key (or gamepad button) goes down and up again.
    void Press(int code, bool gamepad = false) {
        InputState& input = InputState::Of(engine());
        input.BeginFrame();
        for (const bool down : {true, false}) {
            SDL_Event event{};
            if (gamepad) {
                event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
                event.cbutton.which = 1;
                event.cbutton.button = static_cast<Uint8>(code);
            } else {
                event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
                event.key.keysym.scancode = static_cast<SDL_Scancode>(code);
            }
            input.HandleEvent(event);
        }
        scene->m.Step();
        input.BeginFrame();
    }
    // The drop-down is chosen by index, which relies on its entries being in the same order as the
    // list of available languages.
    void ChooseLanguage(const std::string& language) {
        const std::vector<std::string> languages = TextTable::Available(TextTable::Folder(engine()));
        const auto found = std::find(languages.begin(), languages.end(), language);
        ASSERT_NE(found, languages.end()) << language;
        Widget<DropDown>(SettingsScreen::kLanguage).Select(static_cast<int>(found - languages.begin()));
    }
    nlohmann::json SavedFile() {
        std::ifstream in(folder / "settings.json");
        // With exceptions switched off, a missing or broken file gives a discarded value, and the
        // comparison in the test fails instead of the parser throwing.
        return nlohmann::json::parse(in, nullptr, false);
    }

    std::filesystem::path folder;
    std::unique_ptr<MenuScene> scene;
    // Owned by the engine, so it is valid only as long as the scene.
    AudioSystem* audio = nullptr;
    std::unique_ptr<UserSettings> settings;
};

TEST_F(SettingsScreenTest, AKeyIsReboundByPressingItAndAKeyBoundTwiceIsShown) {
    OpenFromTheMenu();
    EXPECT_FALSE(scene->Shown(StartMenuScene::kMainPanel)) << "the screen takes the menu's place";
    Button& fire = Widget<Button>("Key.fire");
    EXPECT_EQ(fire.caption, "Space");
    // The click only puts the row into waiting; the next suitable press becomes the binding.
    fire.Click();
    EXPECT_EQ(fire.caption, TextTable::Of(engine()).Get("settings.press_key"_text));
    // The frame-rate, full-screen and screenshot keys keep their work; the row waits on.
    for (const SDL_Scancode kept : {SDL_SCANCODE_F3, SDL_SCANCODE_F11, SDL_SCANCODE_F12}) {
        Press(kept);
        EXPECT_EQ(settings->controls.fire, SDL_SCANCODE_SPACE) << SDL_GetScancodeName(kept);
        EXPECT_EQ(fire.caption, TextTable::Of(engine()).Get("settings.press_key"_text)) << SDL_GetScancodeName(kept);
    }
    Press(SDL_SCANCODE_K);
    EXPECT_EQ(fire.caption, "K");
    EXPECT_EQ(settings->controls.fire, SDL_SCANCODE_K);
    EXPECT_EQ(InputState::Of(engine()).Bindings().fire, SDL_SCANCODE_K) << "in effect at once";
    EXPECT_FALSE(Descendant(Screen()->Object(), SettingsScreen::kSharedWarning)->ActiveSelf());

    // Giving a second action the same key is accepted, not refused: K now stands for both fire and
    // pick, and the screen answers with the warning and a shared colour on the two rows.
    Widget<Button>("Key.pick").Click();
    Press(SDL_SCANCODE_K);
    EXPECT_EQ(settings->controls.pick, SDL_SCANCODE_K);
    EXPECT_TRUE(Descendant(Screen()->Object(), SettingsScreen::kSharedWarning)->ActiveSelf());
    EXPECT_EQ(Widget<Button>("Key.pick").color, fire.color) << "both keys of the pair look alike";
    EXPECT_NE(Widget<Button>("Key.up").color, fire.color);

    // A gamepad row takes a gamepad button and no key; Escape gives up waiting.
    Button& padFire = Widget<Button>("Pad.fire");
    padFire.Click();
    // J is passed over and the row goes on waiting, so the gamepad button that follows is the one
    // taken.
    Press(SDL_SCANCODE_J);
    Press(SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_EQ(settings->controls.padFire, SDL_CONTROLLER_BUTTON_X);
    EXPECT_EQ(padFire.caption, "X");
    EXPECT_EQ(settings->controls.up, SDL_SCANCODE_W);
    Widget<Button>("Key.up").Click();
    // While a row waits, Escape belongs to the row: the old key W stays and the screen remains
    // open. Only with no row waiting does it close the screen, as at the end of this test.
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(settings->controls.up, SDL_SCANCODE_W);
    ASSERT_NE(Screen(), nullptr) << "the first Escape only stops the rebind";

    // Reset puts back keys and gamepad buttons together, and since pick and fire differ again the
    // warning goes away.
    Widget<Button>(SettingsScreen::kReset).Click();
    EXPECT_EQ(settings->controls.fire, SDL_SCANCODE_SPACE);
    EXPECT_EQ(settings->controls.padFire, SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(InputState::Of(engine()).Bindings().pick, SDL_SCANCODE_E);
    EXPECT_FALSE(Descendant(Screen()->Object(), SettingsScreen::kSharedWarning)->ActiveSelf());

    // A match's on-screen fire button holds the fire key and button: it moves along.
    TouchButton& onScreen = engine().CreateObject("Fire Button").AddComponent<TouchButton>();
    // These are the fire bindings in force after the reset. The button is recognised by holding
    // them, so they must match for it to follow the next rebind.
    onScreen.key = SDL_SCANCODE_SPACE;
    onScreen.gamepadButton = SDL_CONTROLLER_BUTTON_A;
    Widget<Button>("Pad.fire").Click();
    Press(SDL_CONTROLLER_BUTTON_Y, true);
    // Key and gamepad button move separately: rebinding one leaves the other as it was.
    EXPECT_EQ(onScreen.gamepadButton, SDL_CONTROLLER_BUTTON_Y);
    EXPECT_EQ(onScreen.key, SDL_SCANCODE_SPACE);
    Widget<Button>("Key.fire").Click();
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(onScreen.key, SDL_SCANCODE_RETURN);
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Screen(), nullptr);
    EXPECT_TRUE(scene->Shown(StartMenuScene::kMainPanel)) << "Escape goes back where the screen came from";
    EXPECT_EQ(SavedFile()["controls"]["fire"], "Return") << "kept in the settings file when it closes";
}

TEST_F(SettingsScreenTest, AVolumeChangeReachesTheSoundOutputsGainAtOnce) {
    if (!audio->HasDevice()) GTEST_SKIP() << "OpenAL could not open even its null device here";
    SoundSource& music = engine().CreateObject("music").AddComponent<SoundSource>();
    music.clip = engine().PerEngine<SoundLibrary>().musicMatchStart;
    music.channel = SoundSource::Channel::Music;
    music.volume = 0.6f;
    music.loop = true;
    music.Play();
    SoundSource& shot = engine().CreateObject("shot").AddComponent<SoundSource>();
    shot.clip = engine().PerEngine<SoundLibrary>().explosion;
    // Looping keeps the sound playing, so there is still a source with a gain to read after each
    // change.
    shot.loop = true;
    shot.Play();
    OpenFromTheMenu();
    Widget<Button>("Tab.sound").Click();
    ASSERT_TRUE(Descendant(Screen()->Object(), "Page.sound")->ActiveSelf());

    Widget<Slider>("Volume.master").SetValue(0.3f);
    // The master volume is one gain for the whole output and is not multiplied into the single
    // sources. That is why the music below reads 0.6 * 0.5 = 0.3 and not 0.09.
    EXPECT_FLOAT_EQ(*audio->DeviceMasterGain(), 0.3f);
    EXPECT_EQ(Widget<Label>("VolumeValue.master").text, "30%");
    Widget<Slider>("Volume.music").SetValue(0.5f);
    EXPECT_FLOAT_EQ(*audio->DeviceGain(music), 0.3f) << "the music's own volume times the music volume";
    EXPECT_FLOAT_EQ(*audio->DeviceGain(shot), 1.0f) << "effects do not follow the music volume";
    Widget<Slider>("Volume.effects").SetValue(0.0f);
    EXPECT_FLOAT_EQ(*audio->DeviceGain(shot), 0.0f);
    // A frame of the audio system must not write the sound's bare volume of 0.6 back over the
    // mixed gain.
    scene->m.Step();
    EXPECT_FLOAT_EQ(*audio->DeviceGain(music), 0.3f) << "and stays so frame after frame";

    Widget<Button>(SettingsScreen::kBack).Click();
    const nlohmann::json saved = SavedFile()["sound"];
    // The slider holds a float, and 0.3f read as a double is about 0.30000001, so the saved value
    // is compared with a tolerance. Zero is exact and needs none.
    EXPECT_NEAR(saved["master"].get<double>(), 0.3, 1e-6);
    EXPECT_NEAR(saved["music"].get<double>(), 0.5, 1e-6);
    EXPECT_EQ(saved["effects"].get<double>(), 0.0);
}

TEST_F(SettingsScreenTest, ALanguageSwitchChangesTheMenusTextsAtOnceAndIsKept) {
    // A button of the menu beneath the screen. The reference is kept through both switches to see
    // that its caption changes in place.
    const Button& start = scene->ButtonOn(StartMenuScene::kMainPanel, StartMenuScene::kOpenSettings);
    const std::string chinese = start.caption;
    OpenFromTheMenu();
    Widget<Button>("Tab.player").Click();
    const std::string header = Child(*Named(engine(), SettingsScreen::kObjectName), "Header")->GetComponent<Label>()->text;
    ChooseLanguage("en");
    EXPECT_EQ(Child(*Named(engine(), SettingsScreen::kObjectName), "Header")->GetComponent<Label>()->text, "Settings");
    // Shows that the screen did not start in English; otherwise the check above would prove
    // nothing.
    EXPECT_NE(header, "Settings");
    EXPECT_EQ(Widget<Button>("Tab.sound").caption, "Sound");
    EXPECT_EQ(Widget<DropDown>(SettingsScreen::kTouchControls).captionText, "Auto");
    EXPECT_EQ(start.caption, "Settings") << "the menu under the screen changed too";
    const struct {
        const char* object;
        const char* english;
    } menuTexts[] = {{"Title", "Arena Battle"}, {"HighScore", "Best: 0"}, {"StartGame", "Start Game"},
                     {"Multiplayer", "Multiplayer"}, {"Quit", "Quit Game"}, {"CreateRoom", "Create Room"},
                     {"HelpLine", "Join: type address or address:port"}, {"CancelJoin", "Cancel"}};
    for (const auto& text : menuTexts) {
        const SceneObject* object = Named(engine(), text.object);
        ASSERT_NE(object, nullptr) << text.object;
        const Label* label = object->GetComponent<Label>();
        const Button* button = object->GetComponent<Button>();
        // The table mixes labels and buttons, so the text is read from whichever of the two the
        // object has. Several of these objects sit on panels that are hidden now, and they must be
        // translated as well.
        EXPECT_EQ(label != nullptr ? label->text : button->caption, text.english) << text.object << ", shown or not";
    }
    EXPECT_EQ(Child(scene->Panel(StartMenuScene::kDirectConnectBackground), "Address")->GetComponent<TextField>()->placeholder,
              "Type the host's IP");
    EXPECT_EQ(settings->language, "en");
    Widget<Button>(SettingsScreen::kBack).Click();
    EXPECT_EQ(SavedFile()["language"], "en");

    // Opens the screen anew and switches back: the texts have to equal those noted at the start,
    // so nothing of the English ones may stick.
    OpenFromTheMenu();
    Widget<Button>("Tab.player").Click();
    ChooseLanguage("zh");
    EXPECT_EQ(start.caption, chinese);
    EXPECT_EQ(Child(*Named(engine(), SettingsScreen::kObjectName), "Header")->GetComponent<Label>()->text, header);
}

TEST_F(SettingsScreenTest, ThePlayerNameAndTheDisplayChoicesTakeEffectAndComeBack) {
    OpenFromTheMenu();
    Widget<Button>("Tab.player").Click();
    TextField& name = Widget<TextField>(SettingsScreen::kPlayerName);
    name.text = "Kim";
    // Setting the text from code stands in for typing, so the event that typing would raise is
    // raised by hand.
    name.onValueChanged.Invoke(name.text);
    EXPECT_EQ(scene->runtime->playerName, "Kim");
    Widget<Button>("Tab.display").Click();
    Widget<DropDown>(SettingsScreen::kTouchControls).Select(2);
    EXPECT_EQ(settings->touchControls, TouchControlsMode::Never);
    EXPECT_EQ(TouchControls::Of(engine()).mode, TouchControlsMode::Never) << "applied at once";
    PerformanceOverlay& overlay = engine().CreateObject(PerformanceOverlay::kObjectName).AddComponent<PerformanceOverlay>();
    Button& frameRate = Widget<Button>(SettingsScreen::kFrameRate);
    // The caption is remembered rather than written out, which keeps the test independent of the
    // language in use.
    const std::string off = frameRate.caption;
    frameRate.Click();
    EXPECT_TRUE(settings->frameRateOverlay);
    EXPECT_TRUE(overlay.shown);
    EXPECT_NE(frameRate.caption, off);
    // Switched off by its key while the screen was closed, the line shows off when it opens again.
    Widget<Button>(SettingsScreen::kBack).Click();
    // Changes the overlay behind the settings' back, as its key does. On opening, the screen must
    // take the overlay's state over into the settings; with the old value, the next click would
    // switch off what is already off.
    overlay.shown = false;
    OpenFromTheMenu();
    Widget<Button>("Tab.display").Click();
    EXPECT_FALSE(settings->frameRateOverlay);
    EXPECT_EQ(Widget<Button>(SettingsScreen::kFrameRate).caption, off);
    Widget<Button>(SettingsScreen::kFrameRate).Click();
    EXPECT_TRUE(overlay.shown);
    // 0.62 / 0.05 is 12.4, which rounds to 12 steps, or 0.6. The comparison is exact, so the
    // stored value has to be the double 0.6 and not a widened float.
    Widget<Slider>(SettingsScreen::kRenderScale).SetValue(0.62f);
    EXPECT_EQ(settings->window.renderScale, 0.6) << "in steps of five percent";
    Widget<DropDown>(SettingsScreen::kWindowSize).Select(3);
    EXPECT_EQ(settings->window.width, 1920);
    EXPECT_EQ(settings->window.height, 1080);
    Widget<Button>(SettingsScreen::kBack).Click();
    EXPECT_EQ(Child(scene->Panel(StartMenuScene::kMainPanel), StartMenuScene::kPlayerName)->GetComponent<TextField>()->text, "Kim")
        << "the menu's own name field follows";

    // A second settings object reads the file from disk, so these values prove what was saved and
    // not just what is in memory. The overlay is on because the last click switched it on again.
    UserSettings reloaded(folder / "settings.json", engine().GetLog());
    reloaded.Load();
    EXPECT_EQ(reloaded.playerName, "Kim");
    EXPECT_EQ(reloaded.touchControls, TouchControlsMode::Never);
    EXPECT_TRUE(reloaded.frameRateOverlay);
    EXPECT_EQ(reloaded.window.renderScale, 0.6);
}

TEST_F(SettingsScreenTest, FromTheInGameMenuEscapeComesBackToThatMenu) {
    scene->ButtonOn(StartMenuScene::kMainPanel, "StartGame").Click();
    scene->m.Run(0.5);
    ASSERT_EQ(engine().GetScenes().ActiveSceneName(), "InGame");
    InGameMenu* menu = engine().FindFirst<InGameMenu>();
    ASSERT_NE(menu, nullptr);
    // From here Escape is pressed three times, and each press may do one thing only: open the
    // menu, close the settings screen, close the menu. One press reaching both the screen and the
    // menu would break the last two steps.
    Press(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(menu->IsOpen());
    Child(*Named(engine(), InGameMenu::kPanelName), "Settings")->GetComponent<Button>()->Click();
    ASSERT_NE(Screen(), nullptr);
    EXPECT_FALSE(menu->IsOpen()) << "the screen takes the menu's place";
    Widget<Button>("Tab.player").Click();
    ChooseLanguage("en");
    // The menu's panel is hidden under the settings screen at this moment, yet its texts must
    // already have changed for when it comes back.
    EXPECT_EQ(Child(*Named(engine(), InGameMenu::kPanelName), "Resume")->GetComponent<Button>()->caption, "Resume");
    EXPECT_EQ(Child(*Named(engine(), InGameMenu::kPanelName), "Header")->GetComponent<Label>()->text, "Game Menu");
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Screen(), nullptr);
    EXPECT_TRUE(menu->IsOpen()) << "one Escape closes the screen only";
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(menu->IsOpen());
}

// A window sized by the command line, unlike the saved settings: the screen shows the window.
TEST(SettingsScreenWindow, TheDisplayPageShowsTheWindowAsItIs) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under Xvfb for a window";
    MenuScene scene([](Engine& engine) {
        PresentationOptions options;
        options.window.vsync = false;
        options.window.width = 800;
        options.window.height = 500;
        auto system = PresentationSystem::Create(engine, options);
        // Without a display that can give a window the system is simply not added; the skip has to
        // wait until the scene is built, because this callback cannot end the test.
        if (system) engine.AddSystem(std::move(system));
    });
    if (scene.engine().GetSystem<PresentationSystem>() == nullptr) GTEST_SKIP() << "no OpenGL 3.3 window on this display";
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "arena-settings-screen-window";
    std::filesystem::remove_all(folder);
    UserSettings settings(folder / "settings.json", scene.engine().GetLog());
    // Makes sure that the settings differ from the 800 x 500 window; if they agreed, the drop-down
    // could show either and the test would pass.
    ASSERT_EQ(settings.window.width, 1280);
    SettingsScreen::UseSettings(scene.engine(), &settings);
    scene.ButtonOn(StartMenuScene::kMainPanel, StartMenuScene::kOpenSettings).Click();
    SettingsScreen* screen = scene.engine().FindFirst<SettingsScreen>();
    ASSERT_NE(screen, nullptr);
    screen->ShowPage(SettingsScreen::Page::Display);
    SceneObject* sizes = Named(scene.engine(), SettingsScreen::kWindowSize);
    ASSERT_NE(sizes, nullptr);
    const DropDown& dropDown = *sizes->GetComponent<DropDown>();
    // Guards the index below: a negative value cast to std::size_t would become a huge one.
    ASSERT_GE(dropDown.Value(), 0);
    EXPECT_EQ(dropDown.Options()[static_cast<std::size_t>(dropDown.Value())], "800 x 500");
    EXPECT_FALSE(settings.window.fullscreen);
    // Closing the screen saves the settings file, so the folder is removed only after it.
    screen->Close();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace arena
