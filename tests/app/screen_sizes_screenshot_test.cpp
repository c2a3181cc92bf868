// The start menu, the heads-up display with the frame-rate overlay on, the in-game menu, the
// level's board and the win screen, drawn by the real renderer on a virtual X display in windows
// of three shapes. Each is written as a PNG for a person to look at, and the layout of what shows
// is checked at those sizes and at 4K and tall portrait ones: every widget on the screen, none
// under the overlay, no text cut, nothing overlapping but what sits on a panel, inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/game_glyphs.h"
#include "app/game_scenes.h"
#include "app/in_game_menu.h"
#include "app/performance_overlay.h"
#include "app/start_menu_scene.h"
#include "frontend/menu_control.h"
#include "match/game_manager.h"
#include "match/score_board.h"
#include "platform/discovery/lan_discovery.h"
#include "platform/render/screenshot.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/joystick.h"
#include "platform/ui/label.h"
#include "platform/ui/presentation_system.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui_context.h"
#include "tests/platform/core/manual_engine.h"
#include "tests/platform/discovery/udp_peer.h"

namespace arena {
namespace {

// The test parameter. GoogleTest finds the friend PrintTo by argument-dependent lookup, so a
// failure names the size as "800x500" and not as raw bytes.
struct Size {
    int width;
    int height;
    friend void PrintTo(const Size& size, std::ostream* out) { *out << size.width << "x" << size.height; }
};

// Beyond the windows drawn: the layouts are checked on these screens too.
const Size kCheckedSizes[] = {{1280, 720}, {800, 500}, {720, 1280}, {3840, 2160}, {1080, 2340}, {2560, 1080}};

// A widget with its rectangle already converted to screen pixels. The widget pointer is borrowed
// from the scene, so a list of these is good only until the scene changes.
struct Placed {
    std::string name;
    const Widget* widget;
    GuiRect rect;
};

// The half pixel of slack absorbs rounding from scaling: against a screen starting at 0, a left
// edge at -0.4 still counts as inside and one at -0.6 does not.
bool Inside(const GuiRect& inner, const GuiRect& outer) {
    constexpr float kSlack = 0.5f;
    return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
           inner.x + inner.width <= outer.x + outer.width + kSlack &&
           inner.y + inner.height <= outer.y + outer.height + kSlack;
}

// Rectangles must cut into each other by more than half a pixel on both axes. Two that share an
// edge at x = 100 do not overlap, as 100 + 0.5 is not below 100.
bool Overlap(const GuiRect& a, const GuiRect& b) {
    constexpr float kSlack = 0.5f;
    return a.x + kSlack < b.x + b.width && b.x + kSlack < a.x + a.width && a.y + kSlack < b.y + b.height &&
           b.y + kSlack < a.y + a.height;
}

std::string Describe(const GuiRect& rect) {
    return "(" + std::to_string(static_cast<int>(rect.x)) + ", " + std::to_string(static_cast<int>(rect.y)) + ", " +
           std::to_string(static_cast<int>(rect.width)) + " x " + std::to_string(static_cast<int>(rect.height)) + ")";
}

// Runs the same walk through the screens once for each window size. SetUp builds a real window and
// loads the start menu; Capture checks what was drawn in that window, while CheckLayout only
// computes rectangles and so can also cover sizes larger than the display.
class ScreenSizesScreenshotTest : public ::testing::TestWithParam<Size> {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under Xvfb to take the screenshots";
        Engine& engine = *m.engine;
        PresentationOptions options;
        options.window.vsync = false;
        options.window.width = GetParam().width;
        options.window.height = GetParam().height;
        options.glyphs = GameGlyphs();
        auto system = PresentationSystem::Create(engine, options);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, which uses the
        // presentation pointer without checking it.
        ASSERT_NE(system, nullptr) << "no window or OpenGL 3.3 context on this display";
        presentation = &engine.AddSystem(std::move(system));
        TouchControls::Of(engine).mode = TouchControlsMode::Auto;
        // Discovery gets a free port and the loopback broadcast address, so its packets stay on
        // this machine and do not mix with a game running on the usual port. The game port is
        // picked the same way.
        engine.PerEngine<LanDiscoveryOverrides>() = {testing::UdpPeer::FreePort(), std::string("127.255.255.255")};
        StartMenuScene::SettingsOf(engine).gamePort = testing::UdpPeer::FreePort();
        SceneObject& holder = engine.CreateObject(PerformanceOverlay::kObjectName);
        // Loading a scene would otherwise take the overlay away; it has to last from the start
        // menu into the match, where it is checked again.
        engine.MarkPersistent(holder);
        holder.AddComponent<PerformanceOverlay>().shown = true;
        GameScenes::Register(engine);
        // Scene 0 can be loaded by its index only after the scenes have been registered.
        engine.GetScenes().LoadScene(0);
        m.Run(0.2);
    }

    // Lets the screen settle for 0.3 seconds, then asks for a capture before stepping one frame,
    // because it is that frame which fills it. Taking the capture without the step in between
    // would find none.
    FrameImage Capture(const std::string& shot) {
        m.Run(0.3);
        presentation->RequestCapture();
        m.Step();
        std::optional<FrameImage> image = presentation->TakeCapture();
        EXPECT_TRUE(image.has_value());
        // EXPECT_TRUE records the failure but carries on, so the empty optional must not be read
        // below.
        if (!image) return {};
        EXPECT_EQ(image->width, GetParam().width) << shot;
        EXPECT_EQ(image->height, GetParam().height) << shot;
        // The PNG files are written only if the variable names a folder; the size checks above and
        // the pixel counts in the test work without it. A file is named like "hud_800x500.png".
        if (const char* folder = std::getenv("ARENA_SCREEN_SIZE_SCREENSHOTS")) {
            std::filesystem::create_directories(folder);
            const std::string name = shot + "_" + std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height);
            EXPECT_TRUE(Screenshot::WritePng(std::filesystem::path(folder) / (name + ".png"), *image));
        }
        // Moves the pixel buffer out of the optional; returning *image as it is would copy it.
        return std::move(*image);
    }

    // Every shown widget as placed on a screen of this size; the touch controls count whether
    // drawn or not, as a touch would bring them up.
    std::vector<Placed> Shown(const Canvas& canvas) {
        std::vector<Placed> placed;
        for (SceneObject* object : m.engine->Objects()) {
            // A widget may be enabled itself and still be hidden by an inactive parent, so the
            // whole chain above it counts.
            if (!object->ActiveInHierarchy()) continue;
            for (const auto& component : object->Components()) {
                const auto* widget = dynamic_cast<const Widget*>(component.get());
                if (widget == nullptr || !widget->enabled) continue;
                placed.push_back({object->name, widget, canvas.ToScreen(widget->rect)});
            }
        }
        return placed;
    }

    // Checks the scene as it stands against each of the listed sizes, without resizing the window:
    // a canvas of that size converts the widgets' rectangles to pixels. The fonts come from the
    // running presentation, so text is measured with the glyphs that are really loaded.
    void CheckLayout(const std::string& shot) {
        const UiFonts& fonts = presentation->Ui()->Fonts();
        for (const Size& size : kCheckedSizes) {
            const float width = static_cast<float>(size.width);
            const float height = static_cast<float>(size.height);
            const std::string where = shot + " at " + std::to_string(size.width) + "x" + std::to_string(size.height) + ": ";
            const Canvas canvas(width, height);
            const GuiRect screen{0.0f, 0.0f, width, height};
            const GuiRect overlay = PerformanceOverlay::ScreenRect(width, height);
            EXPECT_TRUE(Inside(overlay, screen)) << where << "the overlay " << Describe(overlay);
            std::vector<Placed> placed = Shown(canvas);
            // A background over the whole screen is behind everything.
            std::erase_if(placed, [&](const Placed& item) {
                // Such a background has to go before the checks below: it covers the overlay's
                // rectangle as well and would be reported as lying under it.
                return dynamic_cast<const ImagePanel*>(item.widget) != nullptr && Inside(screen, item.rect);
            });
            // These point into the placed list, which must not grow or shrink from here on. They
            // also serve as identity: an item is a panel if its own address is in this list.
            std::vector<const Placed*> panels;
            for (const Placed& item : placed) {
                if (dynamic_cast<const ImagePanel*>(item.widget) != nullptr) panels.push_back(&item);
                EXPECT_TRUE(Inside(item.rect, screen)) << where << item.name << " " << Describe(item.rect) << " runs off the screen";
                EXPECT_FALSE(Overlap(item.rect, overlay)) << where << item.name << " " << Describe(item.rect) << " is under the overlay";
                const auto* label = dynamic_cast<const Label*>(item.widget);
                // An empty label has no text to cut, but its rectangle has already been checked
                // like the others.
                if (label == nullptr || label->text.empty()) continue;
                const float pixels = label->fontSize * canvas.Scale();
                // Fitting gives back the size it was asked for when the text has room. A different
                // result means that the text would be drawn smaller than designed at this screen
                // size.
                EXPECT_FLOAT_EQ(Label::FittedPixels(fonts, pixels, item.rect, label->text), pixels)
                    << where << "\"" << label->text << "\" does not fit " << item.name << " " << Describe(item.rect);
            }
            for (std::size_t i = 0; i < placed.size(); ++i) {
                const Placed& a = placed[i];
                const bool aPanel = std::find(panels.begin(), panels.end(), &a) != panels.end();
                // Widgets and panels alike are compared with each panel here. A plain widget that
                // touches a panel must lie inside it; for two panels either may hold the other.
                for (const Placed* panel : panels) {
                    if (panel == &a || !Overlap(a.rect, panel->rect)) continue;
                    // On a panel means wholly inside it; panels nest or keep apart.
                    EXPECT_TRUE(Inside(a.rect, panel->rect) || (aPanel && Inside(panel->rect, a.rect)))
                        << where << a.name << " " << Describe(a.rect) << " sticks out of " << panel->name << " " << Describe(panel->rect);
                }
                // Panels are done at this point, since touching what they hold is allowed. What is
                // left are pairs of plain widgets, and starting at i + 1 looks at each pair once.
                if (aPanel) continue;
                for (std::size_t j = i + 1; j < placed.size(); ++j) {
                    const Placed& b = placed[j];
                    if (std::find(panels.begin(), panels.end(), &b) != panels.end()) continue;
                    EXPECT_FALSE(Overlap(a.rect, b.rect))
                        << where << a.name << " " << Describe(a.rect) << " overlaps " << b.name << " " << Describe(b.rect);
                }
            }
        }
    }

    // Pixels in the rectangle that pass the test.
    template <class Test>
    static int Count(const FrameImage& image, const GuiRect& rect, Test test) {
        // The bounds are clamped to the image, so a rectangle that reaches past an edge is counted
        // only as far as there are pixels.
        int count = 0;
        for (int y = std::max(0, static_cast<int>(rect.y)); y < std::min(image.height, static_cast<int>(rect.y + rect.height)); ++y) {
            for (int x = std::max(0, static_cast<int>(rect.x)); x < std::min(image.width, static_cast<int>(rect.x + rect.width)); ++x) {
                // Four bytes to a pixel, row after row: in an image 1280 wide, the pixel at x =
                // 10, y = 2 starts at byte (2 * 1280 + 10) * 4 = 10280. The cast makes the whole
                // product a std::size_t.
                const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
                if (test(p[0], p[1], p[2])) ++count;
            }
        }
        return count;
    }

    testing::ManualEngine m{ARENA_DATA_DIR};
    // Owned by the engine, which took the system over in SetUp.
    PresentationSystem* presentation = nullptr;
};

// One long walk from the menu to the win screen, so the order of steps matters: each screen is
// reached from the state the one before left behind. The menu and plain match images are kept for
// pixel counts; the other screens are mostly checked by layout and text.
TEST_P(ScreenSizesScreenshotTest, TheMenuTheHudAndTheBoardFitTheWindowClearOfTheOverlay) {
    Engine& engine = *m.engine;
    const float width = static_cast<float>(GetParam().width);
    const float height = static_cast<float>(GetParam().height);
    const FrameImage menu = Capture("start_menu");
    CheckLayout("start menu");
    // The overlay's green text is drawn where its rectangle says.
    const GuiRect overlay = PerformanceOverlay::ScreenRect(width, height);
    // Wide limits instead of one exact colour also accept blended pixels, while white fails on its
    // red and blue.
    const auto green = [](int r, int g, int b) { return g > 180 && r < 200 && b < 200; };
    EXPECT_GT(Count(menu, overlay, green), 20) << "the overlay shows";

    engine.FindFirst<MenuControl>()->StartLocalGame();
    m.Run(1.5);
    ASSERT_EQ(engine.GetScenes().ActiveSceneName(), "InGame");
    GameManager* match = GameManager::Singleton(engine);
    ASSERT_NE(match, nullptr);
    const FrameImage hud = Capture("hud");
    CheckLayout("heads-up display");
    EXPECT_GT(Count(hud, overlay, green), 20) << "the overlay shows in the match";
    InGameMenu* inGameMenu = engine.FindFirst<InGameMenu>();
    ASSERT_NE(inGameMenu, nullptr);
    inGameMenu->Open();
    Capture("in_game_menu");
    CheckLayout("in-game menu");
    // The menu has to be gone before the next capture, which looks for the joystick in the
    // uncovered arena.
    inGameMenu->Resume();

    // A touch brings the controls up; they cover the arena only then.
    TouchControls::Of(engine).mode = TouchControlsMode::Always;
    const FrameImage touch = Capture("hud_touch");
    // Back to Auto at once, so that the touch controls are not drawn over the board and win screen
    // captured later.
    TouchControls::Of(engine).mode = TouchControlsMode::Auto;
    const GuiRect stick = match->joystick->GetComponent<Joystick>()->ScreenRect();
    const auto light = [](int r, int g, int b) { return r > 190 && g > 190 && b > 190; };
    // A tenth of the joystick's rectangle. For one of 200 x 200 that is 4000 light pixels: the
    // touch image needs more than that, and the plain image must have fewer than 1000, which
    // leaves room for light spots in the arena itself.
    const int knobPixels = static_cast<int>(0.1f * stick.width * stick.height);
    EXPECT_GT(Count(touch, stick, light), knobPixels) << "the joystick is drawn for touch";
    EXPECT_LT(Count(hud, stick, light), knobPixels / 4) << "without a touch nothing covers the arena there";

    // Counts a whole level's kills directly, without a tank being shot. No player is credited, so
    // the board below lists Player 0 with a score of 0.
    for (int kill = 0; kill < GameManager::kKillsPerLevel; ++kill) match->AddEnemyDeath();
    match->AnnounceGoOn(GoOnStep::NextLevel, 4);
    Capture("board");
    CheckLayout("level's board");
    EXPECT_EQ(match->_allScoreHeading->text, "第1关完成！");
    EXPECT_TRUE(match->_allScoreHeading->Object().ActiveInHierarchy());
    // Names and scores are separate labels whose rows correspond by line number, so both texts
    // must keep the same order and the same number of lines.
    EXPECT_EQ(match->_allScoreText->text, "1  Player 0");
    EXPECT_EQ(match->_allScoreValues->text, "0");
    EXPECT_TRUE(match->_allScoreValues->Object().ActiveInHierarchy());
    EXPECT_TRUE(match->_nextLevelCountdown->Object().ActiveInHierarchy());

    // A fuller board, as clients are sent it: best first, equal scores sharing a rank.
    const struct {
        const char* name;
        int score;
    } players[] = {{"Player 0", 35}, {"Ann", 120}, {"Bo-the-long-named-tank-driver", 120}, {"Kim", 245}, {"Lu", 0}};
    std::string sent;
    // The lines are joined in the order of the table, which is not sorted, so the order and the
    // ranks on the board have to come from the receiving side.
    for (const auto& player : players) sent += ScoreBoard::Line(player.name, player.score);
    match->DisplayAllScoreClientRpc(sent);
    Capture("board_ranked");
    CheckLayout("ranked board");
    // Ann and Bo share rank 2 with 120 points each, and the next player is 4th, not 3rd: the rank
    // is one more than the number of players with a higher score.
    EXPECT_EQ(match->_allScoreText->text, "1  Kim\n2  Ann\n2  Bo-the-long-named-tank-driver\n4  Player 0\n5  Lu");
    EXPECT_EQ(match->_allScoreValues->text, "245\n120\n120\n35\n0");

    // From the last level, going on leads to the win screen instead of another level.
    match->_level.SetValue(GameManager::kLastLevel);
    match->NextLevel();
    Capture("win_screen");
    CheckLayout("win screen");
    EXPECT_TRUE(match->_successImage->Object().ActiveInHierarchy());
    EXPECT_EQ(match->_successScoreText->text, "1  Player 0");
}

// Only these three shapes open a window: wide, small and portrait. The generator turns each into a
// test name like "800x500", which holds only letters and digits as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Windows, ScreenSizesScreenshotTest,
                         ::testing::Values(Size{1280, 720}, Size{800, 500}, Size{720, 1280}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace arena
