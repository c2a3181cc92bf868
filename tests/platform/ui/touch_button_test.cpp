/*
 * Presses an on-screen button by mouse, finger, key and gamepad, and checks what a component on
 * the same object is told. Events are fed to InputState, and Route then passes them to the button.
 * The button counts as held while at least one source holds it, so the recorder hears one down at
 * the first holder and one up when the last lets go.
 */
#include "platform/ui/touch_button.h"

#include <gtest/gtest.h>

#include "platform/input/input_state.h"
#include "platform/ui/canvas.h"
#include "platform/ui/control_router.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

// What a game's button component does with the presses: remember one until it is used.
struct PressRecorder : Component, PointerHandler {
    bool pressed = false;
    // Totals that are never reset, so a doubled or missing call shows even when pressed looks
    // right.
    int downs = 0;
    int ups = 0;
    void OnPointerDown(const PointerEventData&) override {
        pressed = true;
        ++downs;
    }
    void OnPointerUp(const PointerEventData&) override {
        pressed = false;
        ++ups;
    }
};

SDL_Event Key(SDL_Scancode code, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = code;
    return event;
}

SDL_Event Button(bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// SDL gives finger positions as fractions of the window from 0 to 1, not in pixels as for the
// mouse.
SDL_Event Finger(bool down, SDL_FingerID id, float x, float y) {
    SDL_Event event{};
    event.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
    event.tfinger.fingerId = id;
    event.tfinger.x = x;
    event.tfinger.y = y;
    return event;
}

SDL_Event Pad(bool down, SDL_GameControllerButton button) {
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.button = static_cast<Uint8>(button);
    return event;
}

// An engine with one button and its recorder. Both pointers refer to components of the engine's
// object and are valid only while world lives.
struct ButtonWorld {
    ButtonWorld() {
        SceneObject& object = world.engine->CreateObject("fire");
        button = &object.AddComponent<TouchButton>();
        // 1080..1220 x 520..660 at the reference size.
        button->rect = CanvasRect{{1.0f, 1.0f}, {-200.0f, -200.0f}, {140.0f, 140.0f}};
        button->key = SDL_SCANCODE_SPACE;
        button->gamepadButton = SDL_CONTROLLER_BUTTON_A;
        // Added to the button's own object; nothing else links the recorder to the presses.
        recorder = &object.AddComponent<PressRecorder>();
    }
    void Feed(const SDL_Event& event) { InputState::Of(*world.engine).HandleEvent(event); }
    // Hands over the events fed since the last call, then starts the next input frame. Events fed
    // before a single Route therefore belong to the same frame.
    void Route() {
        InputState& input = InputState::Of(*world.engine);
        ControlRouter::Route(*world.engine, input, Canvas(1280, 720), false);
        input.BeginFrame();
    }
    testing::ManualEngine world;
    TouchButton* button = nullptr;
    PressRecorder* recorder = nullptr;
};

TEST(TouchButtonTest, ClickPressesAndReleases) {
    ButtonWorld world;
    world.Feed(Button(true, 1150, 590));
    world.Route();
    EXPECT_TRUE(world.button->IsHeld());
    EXPECT_TRUE(world.recorder->pressed);
    world.Feed(Button(false, 900, 100));  // lifted anywhere: still its pointer
    world.Route();
    EXPECT_FALSE(world.button->IsHeld());
    EXPECT_FALSE(world.recorder->pressed);
    EXPECT_EQ(world.recorder->downs, 1);
    EXPECT_EQ(world.recorder->ups, 1);
}

TEST(TouchButtonTest, PressOffTheButtonDoesNothing) {
    ButtonWorld world;
    world.Feed(Button(true, 100, 100));
    world.Feed(Button(false, 100, 100));
    world.Route();
    EXPECT_EQ(world.recorder->downs, 0);
    EXPECT_EQ(world.recorder->ups, 0);
}

TEST(TouchButtonTest, KeyAndGamepadButtonPressItToo) {
    ButtonWorld world;
    world.Feed(Key(SDL_SCANCODE_SPACE, true));
    world.Route();
    EXPECT_TRUE(world.recorder->pressed);
    world.Feed(Key(SDL_SCANCODE_SPACE, false));
    world.Route();
    EXPECT_FALSE(world.recorder->pressed);
    world.Feed(Pad(true, SDL_CONTROLLER_BUTTON_A));
    world.Route();
    EXPECT_TRUE(world.recorder->pressed);
    world.Feed(Pad(false, SDL_CONTROLLER_BUTTON_A));
    world.Route();
    EXPECT_FALSE(world.recorder->pressed);
    world.Feed(Key(SDL_SCANCODE_E, true));  // another button's key
    world.Route();
    // One down from the space key and one from the gamepad button; E, which is not this button's
    // key, adds none.
    EXPECT_EQ(world.recorder->downs, 2);
}

TEST(TouchButtonTest, SeveralHoldersMakeOnePressAndOneRelease) {
    ButtonWorld world;
    // The same point as the mouse press at (1150, 590), turned into fractions: about (0.898,
    // 0.819).
    world.Feed(Finger(true, 4, 1150.0f / 1280.0f, 590.0f / 720.0f));
    world.Feed(Key(SDL_SCANCODE_SPACE, true));
    world.Route();
    world.Feed(Key(SDL_SCANCODE_SPACE, false));
    world.Route();
    // Still pressed, because the finger holds it after the key is up.
    EXPECT_TRUE(world.recorder->pressed);
    // Lifted at the middle of the screen, off the button. The finger is known by its id, so this
    // still ends its hold.
    world.Feed(Finger(false, 4, 0.5f, 0.5f));
    world.Route();
    EXPECT_EQ(world.recorder->downs, 1);
    EXPECT_EQ(world.recorder->ups, 1);
}

TEST(TouchButtonTest, PressAndReleaseInOneFrameLeavesNoPress) {
    ButtonWorld world;
    world.Feed(Button(true, 1150, 590));
    world.Feed(Button(false, 1150, 590));
    world.Route();
    // Both calls must come, and in order: the down is counted although the up in the same frame
    // clears pressed again.
    EXPECT_EQ(world.recorder->downs, 1);
    EXPECT_FALSE(world.recorder->pressed);
}

TEST(TouchButtonTest, HiddenButtonTakesNoPressButLetsGoOfOne) {
    ButtonWorld world;
    world.Feed(Key(SDL_SCANCODE_SPACE, true));
    world.Route();
    // Hidden while held. The key's release must still get through, or the recorder would stay
    // pressed for good.
    world.button->Object().SetActive(false);
    world.Feed(Key(SDL_SCANCODE_SPACE, false));
    world.Route();
    EXPECT_FALSE(world.button->IsHeld());
    EXPECT_EQ(world.recorder->ups, 1);
    world.Feed(Button(true, 1150, 590));
    world.Route();
    // Still the one press from the key: a click on the hidden button's place adds none.
    EXPECT_EQ(world.recorder->downs, 1);
}

}  // namespace
}  // namespace arena
