/*
 * Feeds hand-made SDL events to a fresh InputState and checks what it then reports, so no window,
 * keyboard or gamepad is needed. Two kinds of result are tested: state that lasts, such as held
 * keys and stick positions, and lists of button edges and pointer events that grow with each
 * accepted event. Edges stay in their list until BeginFrame clears it, so the tests call
 * BeginFrame where an earlier edge would blur the count. Key and Axis build the common events; the
 * rarer ones are filled in by the tests themselves.
 */
#include "platform/input/input_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace arena {
namespace {

// The event starts zeroed and only the type, scancode and repeat flag are set, so the tests rest
// on physical key positions and not on the keyboard layout's key symbols.
SDL_Event Key(SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = code;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

SDL_Event Axis(SDL_GameControllerAxis axis, Sint16 value) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = 3;
    event.caxis.axis = static_cast<Uint8>(axis);
    event.caxis.value = value;
    return event;
}

struct KeysCase {
    std::vector<SDL_Scancode> held;
    glm::vec2 expected;
};

class MoveKeysTest : public ::testing::TestWithParam<KeysCase> {};

TEST_P(MoveKeysTest, HeldKeysGiveTheDirection) {
    InputState input;
    for (SDL_Scancode key : GetParam().held) input.HandleEvent(Key(key, true));
    EXPECT_FLOAT_EQ(input.MoveKeys().x, GetParam().expected.x);
    EXPECT_FLOAT_EQ(input.MoveKeys().y, GetParam().expected.y);
}

// Opposite keys cancel to zero. Two axes together give (1, -1), which is longer than one, so
// whoever uses MoveKeys must not count on a unit vector.
INSTANTIATE_TEST_SUITE_P(
    Keys, MoveKeysTest,
    ::testing::Values(KeysCase{{}, {0, 0}}, KeysCase{{SDL_SCANCODE_W}, {0, 1}}, KeysCase{{SDL_SCANCODE_S}, {0, -1}},
                    KeysCase{{SDL_SCANCODE_A}, {-1, 0}}, KeysCase{{SDL_SCANCODE_D}, {1, 0}},
                    KeysCase{{SDL_SCANCODE_UP}, {0, 1}}, KeysCase{{SDL_SCANCODE_LEFT}, {-1, 0}},
                    KeysCase{{SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN}, {1, -1}},
                    KeysCase{{SDL_SCANCODE_A, SDL_SCANCODE_D}, {0, 0}},
                    // A key and its arrow twin count once.
                    KeysCase{{SDL_SCANCODE_W, SDL_SCANCODE_UP}, {0, 1}}));

TEST(InputStateTest, ReboundMovementKeysSteerAndTheArrowsStillDo) {
    InputState input;
    ControlBindings bindings;
    bindings.up = SDL_SCANCODE_I;
    bindings.left = SDL_SCANCODE_J;
    input.SetBindings(bindings);
    input.HandleEvent(Key(SDL_SCANCODE_W, true));
    input.HandleEvent(Key(SDL_SCANCODE_A, true));
    EXPECT_EQ(input.MoveKeys(), glm::vec2(0.0f)) << "the old keys no longer steer";
    input.HandleEvent(Key(SDL_SCANCODE_I, true));
    input.HandleEvent(Key(SDL_SCANCODE_J, true));
    EXPECT_EQ(input.MoveKeys(), glm::vec2(-1.0f, 1.0f));
    input.HandleEvent(Key(SDL_SCANCODE_I, false));
    input.HandleEvent(Key(SDL_SCANCODE_DOWN, true));
    EXPECT_EQ(input.MoveKeys(), glm::vec2(-1.0f, -1.0f));
}

TEST(InputStateTest, EdgesOnlyOnRealChangesAndOnlyForThisFrame) {
    InputState input;
    input.HandleEvent(Key(SDL_SCANCODE_SPACE, true));
    // SDL sends a held key again with the repeat flag set. It must not count as a second press, so
    // the list still has one edge.
    input.HandleEvent(Key(SDL_SCANCODE_SPACE, true, true));
    ASSERT_EQ(input.ButtonEdges().size(), 1u);
    EXPECT_TRUE(input.ButtonEdges()[0].down);
    EXPECT_EQ(input.ButtonEdges()[0].code, SDL_SCANCODE_SPACE);
    // A new frame forgets the edges but not the held keys: SPACE stays held until its key-up
    // arrives.
    input.BeginFrame();
    EXPECT_TRUE(input.ButtonEdges().empty());
    EXPECT_TRUE(input.KeyHeld(SDL_SCANCODE_SPACE));
    input.HandleEvent(Key(SDL_SCANCODE_SPACE, false));
    ASSERT_EQ(input.ButtonEdges().size(), 1u);
    EXPECT_FALSE(input.ButtonEdges()[0].down);
    EXPECT_FALSE(input.KeyHeld(SDL_SCANCODE_SPACE));
}

TEST(InputStateTest, CapturedKeyboardNeitherSteersNorPresses) {
    InputState input;
    input.HandleEvent(Key(SDL_SCANCODE_W, true));
    // Clears the edge of the W press, so the single edge counted after the capture can only be the
    // release of W.
    input.BeginFrame();
    input.SetKeyboardCaptured(true);
    // Taking the keyboard lets go of what was held.
    ASSERT_EQ(input.ButtonEdges().size(), 1u);
    EXPECT_FALSE(input.ButtonEdges()[0].down);
    input.HandleEvent(Key(SDL_SCANCODE_D, true));
    EXPECT_EQ(input.MoveKeys(), glm::vec2(0.0f));
    // Still the one release from the capture: pressing D while the keyboard is captured added no
    // edge.
    EXPECT_EQ(input.ButtonEdges().size(), 1u);
}

TEST(InputStateTest, LeftStickHasADeadZoneAndUpIsPositive) {
    InputState input;
    // 4000 of 32767 is about 0.12 of the full way, which has to fall inside the dead zone and read
    // as exactly zero.
    input.HandleEvent(Axis(SDL_CONTROLLER_AXIS_LEFTX, 4000));
    EXPECT_EQ(input.LeftStick(), glm::vec2(0.0f));
    input.HandleEvent(Axis(SDL_CONTROLLER_AXIS_LEFTX, 0));
    input.HandleEvent(Axis(SDL_CONTROLLER_AXIS_LEFTY, -32767));  // SDL: pushed away is negative
    EXPECT_NEAR(input.LeftStick().x, 0.0f, 1e-6f);
    EXPECT_NEAR(input.LeftStick().y, 1.0f, 1e-6f);
    // 16384 / 32767 is about 0.50002 and not exactly one half, which the tolerance of 1e-3 allows
    // for. The sign flips because SDL counts down as positive.
    input.HandleEvent(Axis(SDL_CONTROLLER_AXIS_LEFTY, 16384));
    // Half-way down, rescaled past the dead zone.
    EXPECT_NEAR(input.LeftStick().y, -(0.5f - InputState::kStickDeadZone) / (1.0f - InputState::kStickDeadZone), 1e-3f);
}

TEST(InputStateTest, GamepadButtonsGiveEdges) {
    InputState input;
    SDL_Event event{};
    event.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.which = 1;
    event.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    input.HandleEvent(event);
    // The same press twice gives one edge. Controller button events carry no repeat flag, so only
    // the held state can tell the second from a real change.
    input.HandleEvent(event);
    EXPECT_TRUE(input.GamepadButtonHeld(SDL_CONTROLLER_BUTTON_A));
    ASSERT_EQ(input.ButtonEdges().size(), 1u);
    EXPECT_EQ(input.ButtonEdges()[0].source, ButtonEdge::Source::Gamepad);
    // No BeginFrame comes in between, so the release is added behind the press and the list ends
    // with two edges.
    event.type = SDL_CONTROLLERBUTTONUP;
    input.HandleEvent(event);
    EXPECT_FALSE(input.GamepadButtonHeld(SDL_CONTROLLER_BUTTON_A));
    EXPECT_EQ(input.ButtonEdges().size(), 2u);
}

TEST(InputStateTest, FingersArriveInWindowPixelsAndTheirMouseCopiesAreDropped) {
    InputState input;
    // SDL gives finger positions as fractions of the window, so its size must be known first: 0.25
    // * 1000 and 0.5 * 500 both give 250 pixels.
    input.SetWindowSize(1000, 500);
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 7;
    finger.tfinger.x = 0.25f;
    finger.tfinger.y = 0.5f;
    input.HandleEvent(finger);
    SDL_Event copy{};
    copy.type = SDL_MOUSEBUTTONDOWN;
    // SDL marks the mouse events it makes out of touches with this id. Taking them as well would
    // report one finger as two pointers.
    copy.button.which = SDL_TOUCH_MOUSEID;
    copy.button.button = SDL_BUTTON_LEFT;
    input.HandleEvent(copy);
    SDL_Event mouse{};
    // A real mouse's release is reported even though no press of that mouse came before it, and
    // its position is already in pixels.
    mouse.type = SDL_MOUSEBUTTONUP;
    mouse.button.button = SDL_BUTTON_LEFT;
    mouse.button.x = 12;
    mouse.button.y = 34;
    input.HandleEvent(mouse);

    ASSERT_EQ(input.PointerEvents().size(), 2u);
    EXPECT_EQ(input.PointerEvents()[0].kind, PointerEvent::Kind::Down);
    EXPECT_EQ(input.PointerEvents()[0].pointerId, 7);
    EXPECT_EQ(input.PointerEvents()[0].position, glm::vec2(250.0f, 250.0f));
    EXPECT_EQ(input.PointerEvents()[1].kind, PointerEvent::Kind::Up);
    EXPECT_EQ(input.PointerEvents()[1].pointerId, InputState::kMousePointer);
    EXPECT_EQ(input.PointerEvents()[1].position, glm::vec2(12.0f, 34.0f));
}

}  // namespace
}  // namespace arena
