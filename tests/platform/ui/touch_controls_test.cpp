/*
 * Feeds SDL mouse, finger, key and gamepad events to an engine without a window, and checks when
 * the touch controls are shown, pressed and drawn. A TouchCase pairs a mode with a list of acts; a
 * TouchWorld set to that mode plays them in order, a frame for the press and a frame for the
 * release. Visibility is then read from TouchControls, presses from the counter beside the button,
 * and drawing from ImGui's vertex total. Two plain tests cover the joystick's keys and the names
 * of the modes.
 */
#include "platform/ui/touch_controls.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include <imgui.h>

#include "platform/ui/joystick.h"
#include "platform/ui/touch_button.h"
#include "tests/platform/ui/windowless_ui.h"

namespace arena {
namespace {

struct PressCounter : Component, PointerHandler {
    int downs = 0;
    void OnPointerDown(const PointerEventData&) override { ++downs; }
    void OnPointerUp(const PointerEventData&) override {}
};

// Something the player does on one frame.
enum class Act { Mouse, Finger, Key, Pad };

// Press and release come from the same act, so they share position, finger id, key or button, and
// the release can be matched to its press.
SDL_Event Event(Act act, bool down) {
    // The fire button's centre at the reference size: (1150, 590).
    SDL_Event event{};
    switch (act) {
        case Act::Mouse:
            event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = 1150;
            event.button.y = 590;
            break;
        case Act::Finger:
            event.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
            event.tfinger.fingerId = 3;
            // SDL gives finger positions as fractions of the window, not pixels, hence the
            // division by the 1280 x 720 reference size.
            event.tfinger.x = 1150.0f / 1280.0f;
            event.tfinger.y = 590.0f / 720.0f;
            break;
        case Act::Key:
            event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.keysym.scancode = SDL_SCANCODE_SPACE;
            break;
        case Act::Pad:
            event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
            event.cbutton.button = SDL_CONTROLLER_BUTTON_A;
            break;
    }
    return event;
}

struct TouchWorld {
    explicit TouchWorld(TouchControlsMode mode) {
        TouchControls::Of(ui.engine()).mode = mode;
        SceneObject& object = ui.engine().CreateObject("fire");
        button = &object.AddComponent<TouchButton>();
        // Anchor, offset and size put the left edge at 1280 - 200 = 1080 and the top at 720 - 200
        // = 520. Half of 140 more gives the centre (1150, 590) that Event aims at, so a change
        // here needs the same change there.
        button->rect = CanvasRect{{1.0f, 1.0f}, {-200.0f, -200.0f}, {140.0f, 140.0f}};
        button->key = SDL_SCANCODE_SPACE;
        button->gamepadButton = SDL_CONTROLLER_BUTTON_A;
        counter = &object.AddComponent<PressCounter>();
        SceneObject& pad = ui.engine().CreateObject("stick");
        stick = &pad.AddComponent<Joystick>();
        stick->rect = CanvasRect{{0.0f, 1.0f}, {40.0f, -200.0f}, {200.0f, 200.0f}};
    }
    // Down on one frame, up on the next.
    void Tap(Act act) {
        // The event goes in before the frame: routing happens at the frame's start, and the
        // frame's end clears the input, so an event counts for one frame.
        InputState::Of(ui.engine()).HandleEvent(Event(act, true));
        ui.Frame();
        InputState::Of(ui.engine()).HandleEvent(Event(act, false));
        ui.Frame();
    }
    int Vertices() const { return ImGui::GetDrawData()->TotalVtxCount; }

    testing::WindowlessUi ui;
    TouchButton* button = nullptr;
    PressCounter* counter = nullptr;
    Joystick* stick = nullptr;
};

struct TouchCase {
    friend void PrintTo(const TouchCase& c, std::ostream* out) { *out << c.what; }

    const char* what;
    TouchControlsMode mode;
    std::vector<Act> acts;
    bool shown;   // after the acts
    // A running total over the whole list, not the result of the last act.
    int presses;  // of the button, by any of the acts
};

class TouchControlsTest : public ::testing::TestWithParam<TouchCase> {};

TEST_P(TouchControlsTest, TheControlsShowByModeAndLastDeviceAndKeysAlwaysPress) {
    const TouchCase& c = GetParam();
    TouchWorld world(c.mode);
    for (const Act act : c.acts) world.Tap(act);
    EXPECT_EQ(TouchControls::Of(world.ui.engine()).Shown(), c.shown) << c.what;
    EXPECT_EQ(world.counter->downs, c.presses) << c.what;
    // One more frame without input, so that the vertex count belongs to the state the last act
    // left behind.
    world.ui.Frame();
    if (c.shown) {
        EXPECT_GT(world.Vertices(), 100) << c.what << ": the controls are drawn";
    } else {
        EXPECT_EQ(world.Vertices(), 0) << c.what << ": nothing covers the arena";
    }
}

// Under Auto, Finger then Key counts 1 + 1 = 2 presses although the key hides the button again.
// Key then Mouse counts 1 under Auto, where the mouse meets a hidden button, but 2 under Always.
INSTANTIATE_TEST_SUITE_P(
    Modes, TouchControlsTest,
    ::testing::Values(
        TouchCase{"auto starts hidden", TouchControlsMode::Auto, {}, false, 0},
        TouchCase{"auto: a mouse press on a hidden button neither shows nor presses it", TouchControlsMode::Auto,
                  {Act::Mouse}, false, 0},
        TouchCase{"auto: the first finger shows the controls and presses what it lands on", TouchControlsMode::Auto,
                  {Act::Finger}, true, 1},
        TouchCase{"auto: a key hides them again and still presses its button", TouchControlsMode::Auto,
                  {Act::Finger, Act::Key}, false, 2},
        TouchCase{"auto: so does a gamepad button", TouchControlsMode::Auto, {Act::Finger, Act::Pad}, false, 2},
        TouchCase{"auto: a keyboard player never sees them", TouchControlsMode::Auto, {Act::Key, Act::Mouse}, false, 1},
        TouchCase{"always: shown and pressed by a mouse", TouchControlsMode::Always, {Act::Key, Act::Mouse}, true, 2},
        TouchCase{"never: a finger neither shows nor presses them, a key still does", TouchControlsMode::Never,
                  {Act::Finger, Act::Key}, false, 1}));

// No key-up follows, so W is still held when the axis is read. Hiding the stick must not stop it
// from reading the keyboard.
TEST(TouchControlsTest, AHiddenJoystickStillFollowsTheMoveKeys) {
    TouchWorld world(TouchControlsMode::Never);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_W;
    InputState::Of(world.ui.engine()).HandleEvent(key);
    world.ui.Frame();
    EXPECT_FLOAT_EQ(world.stick->Vertical(), 1.0f);
}

TEST(TouchControlsTest, ModeNamesGoBothWays) {
    for (const TouchControlsMode mode : {TouchControlsMode::Auto, TouchControlsMode::Always, TouchControlsMode::Never}) {
        // ModeFromName returns an optional; a name it didn't recognise would compare unequal to
        // the mode and fail here.
        EXPECT_EQ(TouchControls::ModeFromName(TouchControls::NameOf(mode)), mode);
    }
    EXPECT_EQ(TouchControls::ModeFromName("Auto"), std::nullopt) << "the words are exact";
    EXPECT_EQ(TouchControls::ModeFromName(""), std::nullopt);
}

}  // namespace
}  // namespace arena
