// The start menu drawn by the real renderer on a virtual X display: each panel is captured,
// written as a PNG for a person to look at, and checked for readable captions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "app/game_glyphs.h"
#include "app/game_scenes.h"
#include "app/in_game_menu.h"
#include "app/settings_screen.h"
#include "app/user_settings.h"
#include "platform/core/text_table.h"
#include "platform/ui/drop_down.h"
#include "platform/core/utf16.h"
#include "platform/render/screenshot.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/label.h"
#include "platform/ui/presentation_system.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_field.h"
#include "platform/ui/translated_text.h"
#include "platform/ui/ui_context.h"
#include "platform/ui/ui_fonts.h"
#include "tests/app/start_menu_harness.h"

namespace arena {
namespace {

using testing::Child;
using testing::MenuScene;

// Holds a MenuScene with a window attached and the two steps the tests repeat: Capture draws and
// returns a picture, and ExpectReadableTexts compares that picture with the objects active at that
// moment. A picture must therefore be checked before the next click changes the menu, which is why
// the tests nest the two calls.
class StartMenuScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body, so scene and presentation can stay null
        // without being used.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under Xvfb to take the screenshots";
        // MenuScene calls this before it registers or loads a scene, so the window and the stored
        // score are already there when the start menu is built.
        scene = std::make_unique<MenuScene>([this](Engine& engine) {
            engine.GetStore().SetInt("Score", 1200);
            PresentationOptions options;
            // Without vsync, frames needn't wait for the display's refresh.
            options.window.vsync = false;
            options.glyphs = GameGlyphs();
            auto system = PresentationSystem::Create(engine, options);
            // The engine takes ownership and the fixture keeps a plain pointer. When Create fails
            // the pointer stays null, and the assertion after construction reports it.
            if (system) presentation = &engine.AddSystem(std::move(system));
        });
        ASSERT_NE(presentation, nullptr) << "no window or OpenGL 3.3 context on this display";
        // The menu's captions are Chinese; without a CJK font the glyph checks would fail for
        // nearly every text.
        ASSERT_TRUE(presentation->Ui()->Fonts().HasCjk());
    }

    // Draws a few frames, keeps the last one and writes it next to the test's other pictures.
    FrameImage Capture(const std::string& name) {
        // Time for the last click to take effect and the layout to settle before the frame that
        // counts.
        scene->m.Run(0.1);
        // The request comes first, then one step draws the frame that fulfils it, then TakeCapture
        // collects the picture. Taking it without the step in between would find nothing new.
        presentation->RequestCapture();
        scene->m.Step();
        std::optional<FrameImage> image = presentation->TakeCapture();
        EXPECT_TRUE(image.has_value());
        if (!image) return {};
        // Without this variable no picture is written, and the checks on the image still run.
        if (const char* folder = std::getenv("ARENA_START_MENU_SCREENSHOTS")) {
            EXPECT_TRUE(Screenshot::WritePng(std::filesystem::path(folder) / (name + ".png"), *image));
        }
        return std::move(*image);
    }

    // Every shown caption and label has all its glyphs in the atlas, and every shown button's
    // white caption lit up pixels on its face.
    void ExpectReadableTexts(const FrameImage& image, const std::string& shot) {
        // A fatal assertion leaves only this helper, ahead of the pixel lookups that need a real
        // picture; the calling test carries on.
        ASSERT_GT(image.width, 0);
        std::set<int> colors;
        // Four bytes per pixel, every fifth pixel: enough to judge variety without reading the
        // whole picture. Red, green and blue are packed into one number, so pure red (255, 0, 0)
        // becomes 0xFF0000; alpha is left out.
        for (std::size_t i = 0; i < image.rgba.size(); i += 4 * 5) {
            colors.insert(image.rgba[i] << 16 | image.rgba[i + 1] << 8 | image.rgba[i + 2]);
        }
        EXPECT_GT(colors.size(), 100u) << shot << ": the picture is nearly blank";
        const UiFonts& fonts = presentation->Ui()->Fonts();
        int buttons = 0;
        for (SceneObject* object : scene->engine().Objects()) {
            // Hidden objects draw nothing, so their captions can't be looked for in the picture.
            if (!object->ActiveInHierarchy()) continue;
            std::string text;
            float size = 0.0f;
            // An object with neither a Button nor a Label leaves text empty, and the glyph loop
            // then does nothing.
            if (const Button* button = object->GetComponent<Button>()) {
                text = button->caption;
                size = button->fontSize;
            } else if (const Label* label = object->GetComponent<Label>()) {
                text = label->text;
                size = label->fontSize;
            }
            // Goes through UTF-16 units because the font is asked for one ImWchar at a time.
            for (char16_t unit : Utf8ToUtf16(text)) {
                if (unit == u'\n') continue;  // labels break lines there
                // Asks the font picked for this text's size, and asks without fallback: the
                // ordinary lookup would return the substitute glyph and hide that the character is
                // absent.
                EXPECT_NE(fonts.Pick(size)->FindGlyphNoFallback(static_cast<ImWchar>(unit)), nullptr)
                    << shot << ": no glyph for a character of \"" << text << "\"";
            }
            const Button* button = object->GetComponent<Button>();
            if (button == nullptr) continue;
            ++buttons;
            const GuiRect area = button->ScreenRect();
            int lit = 0;
            // Counts near-white pixels inside the button. Rows follow each other in the image,
            // four bytes a pixel: in a picture 960 wide, x = 10 and y = 2 start at byte (2 * 960 +
            // 10) * 4 = 7720. The button has to lie wholly within the picture for this lookup.
            for (int y = static_cast<int>(area.y); y < static_cast<int>(area.y + area.height); ++y) {
                for (int x = static_cast<int>(area.x); x < static_cast<int>(area.x + area.width); ++x) {
                    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
                    // 215 rather than 255, so the softened edges of the letters count too.
                    if (p[0] > 215 && p[1] > 215 && p[2] > 215) ++lit;
                }
            }
            // A one-letter key name lights fewer pixels than a word.
            EXPECT_GT(lit, std::min(80, 30 * static_cast<int>(text.size()))) << shot << ": the caption \"" << text << "\" drew almost nothing";
            // The upper bound catches a button that is mostly white, where the count above would
            // pass without any legible text. On a 200 by 60 button fewer than 4000 of the 12000
            // pixels may be lit.
            EXPECT_LT(lit, static_cast<int>(area.width * area.height) / 3) << shot << ": \"" << text << "\" is a block";
        }
        // Keeps the checks from passing on a screen where the loop met no button at all.
        EXPECT_GT(buttons, 0) << shot;
    }

    std::unique_ptr<MenuScene> scene;
    // Points to a system owned by the engine inside scene, so it is valid only as long as scene
    // is.
    PresentationSystem* presentation = nullptr;
};

TEST_F(StartMenuScreenshotTest, EveryPanelShowsReadableChineseTexts) {
    ExpectReadableTexts(Capture("start_menu_main"), "main panel");

    scene->ButtonOn(StartMenuScene::kMainPanel, "Multiplayer").Click();
    ExpectReadableTexts(Capture("start_menu_multiplayer"), "multiplayer panel");

    // Both answers arrive while the room list is still closed; the menu has to keep them for when
    // it opens.
    scene->lan->serverFound.Invoke({0xC0A80114, 47777}, {7777, "EnterName"});  // 192.168.1.20
    scene->lan->serverFound.Invoke({0x0A000007, 47777}, {7777, "EnterName"});  // 10.0.0.7
    scene->ButtonOn(StartMenuScene::kMultiPanel, "ShowRoomList").Click();
    ExpectReadableTexts(Capture("start_menu_room_list"), "room-list panel");

    scene->ButtonOn(StartMenuScene::kRoomListPanel, "Back").Click();
    scene->ButtonOn(StartMenuScene::kMultiPanel, "OpenDirectConnect").Click();
    TextField& address =
        *Child(scene->Panel(StartMenuScene::kDirectConnectBackground), "Address")->GetComponent<TextField>();
    // "-" is not an address, so pressing "Client" starts no session, as the last check confirms.
    // The field is then given a proper address for the picture.
    address.text = "-";
    scene->ButtonOn(StartMenuScene::kDirectConnectBackground, "Client").Click();
    address.text = "192.168.1.20";
    // Opened before the capture, so the help is part of the direct-connect picture.
    scene->ButtonOn(StartMenuScene::kDirectConnectPanel, "Help").Click();
    ExpectReadableTexts(Capture("start_menu_direct_connect"), "direct-connect panel");
    EXPECT_FALSE(scene->runtime->IsListening());
}

// Takes the room list through three states in one scene: nothing found, entering with nothing
// chosen, and one named server. The server has to be announced last, since the first two pictures
// depend on an empty list.
TEST_F(StartMenuScreenshotTest, TheRoomListSaysWhenNothingIsFoundAndNamesWhatIs) {
    scene->ButtonOn(StartMenuScene::kMainPanel, "Multiplayer").Click();
    scene->ButtonOn(StartMenuScene::kMultiPanel, "ShowRoomList").Click();
    ExpectReadableTexts(Capture("room_list_empty"), "empty room list");
    scene->ButtonOn(StartMenuScene::kRoomListPanel, "EnterRoom").Click();
    ExpectReadableTexts(Capture("room_list_none_chosen"), "room list, entered with none chosen");

    // The name mixes Latin and Chinese characters, as a player might type it.
    scene->lan->serverFound.Invoke({0xC0A80114, 47777}, {7777, "Kim的房间"});  // 192.168.1.20
    ExpectReadableTexts(Capture("room_list_named"), "room list with a named server");
}

TEST_F(StartMenuScreenshotTest, AJoinShowsItIsConnectingAndAFailureNamesItsCause) {
    scene->ButtonOn(StartMenuScene::kMainPanel, "Multiplayer").Click();
    scene->ButtonOn(StartMenuScene::kMultiPanel, "OpenDirectConnect").Click();
    TextField& address =
        *Child(scene->Panel(StartMenuScene::kDirectConnectBackground), "Address")->GetComponent<TextField>();
    // The port is given as part of the address text here, unlike in the tests that set the port on
    // BootstrapManager.
    address.text = "127.0.0.1:" + std::to_string(testing::UdpPeer::FreePort());
    // Short, but longer than the 0.1 seconds Capture runs, so the "connecting" picture is taken
    // while the attempt is still going on; the IsClient check after it confirms this.
    scene->runtime->peerTimeoutMs = 300;
    scene->ButtonOn(StartMenuScene::kDirectConnectBackground, "Client").Click();
    ExpectReadableTexts(Capture("join_connecting"), "connecting");
    ASSERT_TRUE(scene->runtime->IsClient());

    // Reports the lost connection directly, so the menu can be given this cause without a server
    // that runs another version.
    StartMenuScene::NoteConnectionLost(scene->engine(), {SessionEndCause::VersionMismatch, 4});
    // Ends the attempt first, so the next press of "Client" starts from the direct-connect panel
    // again.
    scene->ButtonOn(StartMenuScene::kJoinProgress, "CancelJoin").Click();
    // 99999 is above 65535, the highest port number UDP has, so this address can't be joined.
    address.text = "127.0.0.1:99999";
    scene->ButtonOn(StartMenuScene::kDirectConnectBackground, "Client").Click();
    ExpectReadableTexts(Capture("join_failed_notice"), "failure notice");
}

// The settings screen's pages in both languages, and the start menu it returns to in English.
TEST_F(StartMenuScreenshotTest, TheSettingsScreenReadsWellInBothLanguages) {
    // A folder of its own under the temporary directory keeps the test away from a player's
    // settings; it is deleted at the end.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "arena_settings_screenshot";
    UserSettings settings(folder / "settings.json", scene->engine().GetLog());
    settings.controls.pick = settings.controls.fire;  // shows the warning for a key bound twice
    SettingsScreen::UseSettings(scene->engine(), &settings);
    // The order matters: ending on "en" leaves the menu in English for the pictures after the
    // loop.
    for (const char* language : {"zh", "en"}) {
        // Each round closes the screen at its end, so it is opened again from the main panel and
        // its component looked up anew.
        scene->ButtonOn(StartMenuScene::kMainPanel, StartMenuScene::kOpenSettings).Click();
        SettingsScreen* screen = scene->engine().FindFirst<SettingsScreen>();
        ASSERT_NE(screen, nullptr);
        DropDown& languages = *testing::Named(scene->engine(), SettingsScreen::kLanguage)->GetComponent<DropDown>();
        const std::vector<std::string> available = TextTable::Available(TextTable::Folder(scene->engine()));
        // Turns the language code into its position in the list, which is also its position in the
        // drop-down. If the list were {"en", "zh"}, "zh" would select entry 1.
        languages.Select(static_cast<int>(std::find(available.begin(), available.end(), language) - available.begin()));
        // The page number serves as enum value and as index into kPageNames, so the two have to
        // keep the same order, and a fifth page would need this limit raised.
        for (int page = 0; page < 4; ++page) {
            screen->ShowPage(static_cast<SettingsScreen::Page>(page));
            // Page and language both go into the name, so no picture overwrites another.
            const std::string shot = std::string("settings_") + SettingsScreen::kPageNames[page] + "_" + language;
            ExpectReadableTexts(Capture(shot), shot);
        }
        screen->Close();
    }
    ExpectReadableTexts(Capture("start_menu_main_en"), "main panel in English");
    scene->ButtonOn(StartMenuScene::kMainPanel, "Multiplayer").Click();
    ExpectReadableTexts(Capture("start_menu_multiplayer_en"), "multiplayer panel in English");
    scene->ButtonOn(StartMenuScene::kMultiPanel, "ShowRoomList").Click();
    ExpectReadableTexts(Capture("start_menu_room_list_en"), "room-list panel in English");
    scene->ButtonOn(StartMenuScene::kRoomListPanel, "Back").Click();
    scene->ButtonOn(StartMenuScene::kMultiPanel, "OpenDirectConnect").Click();
    // As in the Chinese round, an address that can't be used, so "Client" starts no session and
    // the menu stays for the picture.
    Child(scene->Panel(StartMenuScene::kDirectConnectBackground), "Address")->GetComponent<TextField>()->text = "-";
    scene->ButtonOn(StartMenuScene::kDirectConnectBackground, "Client").Click();
    scene->ButtonOn(StartMenuScene::kDirectConnectPanel, "Help").Click();
    ExpectReadableTexts(Capture("start_menu_direct_connect_en"), "direct-connect panel in English");
    EXPECT_FALSE(scene->runtime->IsListening());

    // The window takes the size chosen on the display page at once.
    scene->ButtonOn(StartMenuScene::kDirectConnectBackground, "Close").Click();
    // Settings open from the main panel, so the walk goes back through the multiplayer panel
    // first.
    scene->ButtonOn(StartMenuScene::kMultiPanel, "Back").Click();
    scene->ButtonOn(StartMenuScene::kMainPanel, StartMenuScene::kOpenSettings).Click();
    SettingsScreen* screen = scene->engine().FindFirst<SettingsScreen>();
    ASSERT_NE(screen, nullptr);
    screen->ShowPage(SettingsScreen::Page::Display);
    // The first entry stands for 960 by 540, as the checks below expect; reordering the list of
    // sizes would break them.
    testing::Named(scene->engine(), SettingsScreen::kWindowSize)->GetComponent<DropDown>()->Select(0);
    scene->m.Run(0.1);
    int width = 0;
    int height = 0;
    // Asks the window itself, while the check on settings.window shows that the choice was also
    // recorded in the settings object.
    presentation->GetWindow()->DrawableSize(width, height);
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 540);
    EXPECT_EQ(settings.window.width, 960);
    screen->Close();
    std::filesystem::remove_all(folder);
}

// The real game scene, hosted from the real start menu, with the in-game menu open over it.
TEST(InGameMenuScreenshot, TheMenuOpensOverTheRunningMatch) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under Xvfb to take the screenshots";
    // Uses the engine directly instead of MenuScene, whose game scene holds only a marker and the
    // menu; GameScenes::Register below supplies the full match.
    testing::ManualEngine m(ARENA_DATA_DIR);
    PresentationOptions options;
    options.window.vsync = false;
    options.glyphs = GameGlyphs();
    auto system = PresentationSystem::Create(*m.engine, options);
    ASSERT_TRUE(system) << "no window or OpenGL 3.3 context on this display";
    PresentationSystem& presentation = m.engine->AddSystem(std::move(system));
    // This and the game port are set before the first scene loads. Free ports let the test run
    // beside another game or test on the same machine.
    m.engine->PerEngine<LanDiscoveryOverrides>() = {testing::UdpPeer::FreePort(), std::string("127.255.255.255")};
    StartMenuScene::SettingsOf(*m.engine).gamePort = testing::UdpPeer::FreePort();
    GameScenes::Register(*m.engine);
    m.engine->GetScenes().LoadScene(0);
    m.Run(0.1);
    // Starts a match on this machine straight from the menu component, without walking the panels;
    // the IsHost check further down confirms the role it takes.
    m.engine->FindFirst<MenuControl>()->StartLocalGame();
    // Longer than the other runs, to give the session time to start and the full game scene time
    // to load.
    m.Run(1.5);
    ASSERT_EQ(m.engine->GetScenes().ActiveSceneName(), "InGame");
    InGameMenu* menu = m.engine->FindFirst<InGameMenu>();
    ASSERT_NE(menu, nullptr);
    // Opened only once the match is the active scene, because the in-game menu is built with it.
    menu->Open();
    m.Run(0.1);
    presentation.RequestCapture();
    m.Step();
    std::optional<FrameImage> image = presentation.TakeCapture();
    ASSERT_TRUE(image.has_value());
    if (const char* folder = std::getenv("ARENA_START_MENU_SCREENSHOTS")) {
        EXPECT_TRUE(Screenshot::WritePng(std::filesystem::path(folder) / "in_game_menu.png", *image));
    }
    // The veil lets the match show through: the picture is not one flat colour.
    std::set<int> colors;
    // Every seventh pixel, colours packed as in ExpectReadableTexts. A veil that covered the match
    // completely would leave few colours besides the menu's own.
    for (std::size_t i = 0; i < image->rgba.size(); i += 4 * 7) {
        colors.insert(image->rgba[i] << 16 | image->rgba[i + 1] << 8 | image->rgba[i + 2]);
    }
    EXPECT_GT(colors.size(), 100u);
    EXPECT_TRUE(m.engine->FindFirst<NetworkRuntime>()->IsHost());

    // The same over the match in English, the HUD included.
    ASSERT_TRUE(TextTable::Of(*m.engine).Load(TextTable::Folder(*m.engine), "en", m.engine->GetLog()));
    // Loading the table doesn't change texts that objects already hold; this writes the new
    // language into them.
    TranslatedText::ApplyAll(*m.engine);
    m.Run(0.1);
    presentation.RequestCapture();
    m.Step();
    // The earlier picture is replaced, so its colours had to be counted before this point.
    image = presentation.TakeCapture();
    ASSERT_TRUE(image.has_value());
    if (const char* folder = std::getenv("ARENA_START_MENU_SCREENSHOTS")) {
        EXPECT_TRUE(Screenshot::WritePng(std::filesystem::path(folder) / "in_game_menu_en.png", *image));
    }

    // The display settings over the match, the world drawn at a quarter of the window's size.
    UserSettings settings(std::filesystem::temp_directory_path() / "arena_in_game_settings" / "settings.json", m.engine->GetLog());
    // Given before the settings open, so the screen works on this temporary object and its own
    // folder.
    SettingsScreen::UseSettings(*m.engine, &settings);
    // Opened from the in-game menu this time, so closing it has to lead back there instead of to
    // the start menu.
    menu->OpenSettings();
    SettingsScreen* screen = m.engine->FindFirst<SettingsScreen>();
    ASSERT_NE(screen, nullptr);
    screen->ShowPage(SettingsScreen::Page::Display);
    // A quarter of each side: a window of 960 by 540 would draw its world at 240 by 135. The
    // renderer must have taken the value at once, as it is checked before another frame runs.
    testing::Named(*m.engine, SettingsScreen::kRenderScale)->GetComponent<Slider>()->SetValue(0.25f);
    EXPECT_FLOAT_EQ(presentation.GetRenderer().RenderScale(), 0.25f);
    m.Run(0.1);
    presentation.RequestCapture();
    m.Step();
    image = presentation.TakeCapture();
    ASSERT_TRUE(image.has_value());
    if (const char* folder = std::getenv("ARENA_START_MENU_SCREENSHOTS")) {
        EXPECT_TRUE(Screenshot::WritePng(std::filesystem::path(folder) / "settings_display_in_game_en.png", *image));
    }
    screen->Close();
    // Closing the settings must leave the in-game menu open beneath them, not drop the player into
    // the match.
    EXPECT_TRUE(menu->IsOpen());
    // The parent of the settings path is the test's own folder, so this removes nothing else from
    // the temporary directory.
    std::filesystem::remove_all(settings.FilePath().parent_path());
}

}  // namespace
}  // namespace arena
