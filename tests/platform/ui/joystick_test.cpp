/*
 * Feeds made-up SDL events to an on-screen stick and reads back its value. Keys and the gamepad
 * act as soon as InputState has handled the event, but a drag needs ControlRouter::Route to hand
 * the pointer to the stick. Injected values bypass both. Whatever the source, the combined value
 * keeps a length of at most 1, with right and up positive.
 */
#include "platform/ui/joystick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

#include "platform/input/input_state.h"
#include "platform/ui/canvas.h"
#include "platform/ui/control_router.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

SDL_Event Key(SDL_Scancode code, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = code;
    return event;
}

// Motion and button events keep their coordinates in different members of the SDL_Event union, so
// the type decides which one is filled. Anything but motion is taken as the left button.
SDL_Event Mouse(Uint32 type, int x, int y) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.x = x;
        event.motion.y = y;
    } else {
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
    }
    return event;
}

// An engine with one stick in it. The members are initialised before the constructor body runs, so
// world is ready there although it is declared below. The stick pointer is valid only as long as
// world lives.
struct JoystickWorld {
    JoystickWorld() {
        SceneObject& object = world.engine->CreateObject("joystick");
        stick = &object.AddComponent<Joystick>();
        // At the reference size: a 200 pixel pad centred on (140, 620).
        stick->rect = CanvasRect{{0.0f, 1.0f}, {40.0f, -200.0f}, {200.0f, 200.0f}};
    }
    InputState& input() { return InputState::Of(*world.engine); }
    // Plays one input frame. Routing comes first: the events fed since the last call have to reach
    // the stick before BeginFrame starts the next input frame.
    void Route() {
        ControlRouter::Route(*world.engine, input(), Canvas(1280, 720), false);
        input().BeginFrame();
    }
    testing::ManualEngine world;
    Joystick* stick = nullptr;
};

struct KeyCase {
    std::vector<SDL_Scancode> keys;
    float horizontal;
    float vertical;
};

class JoystickKeysTest : public ::testing::TestWithParam<KeyCase> {};

// There is no Route call here: the stick reads held keys straight from the input state.
TEST_P(JoystickKeysTest, KeysSteerTheStick) {
    JoystickWorld world;
    for (SDL_Scancode key : GetParam().keys) world.input().HandleEvent(Key(key, true));
    EXPECT_NEAR(world.stick->Horizontal(), GetParam().horizontal, 1e-5f);
    EXPECT_NEAR(world.stick->Vertical(), GetParam().vertical, 1e-5f);
}

// Each part of a diagonal of length 1, about 0.7071, since 0.5 + 0.5 = 1.
const float kDiagonal = std::sqrt(0.5f);

INSTANTIATE_TEST_SUITE_P(
    Keys, JoystickKeysTest,
    ::testing::Values(KeyCase{{}, 0, 0}, KeyCase{{SDL_SCANCODE_W}, 0, 1}, KeyCase{{SDL_SCANCODE_S}, 0, -1},
                    KeyCase{{SDL_SCANCODE_A}, -1, 0}, KeyCase{{SDL_SCANCODE_D}, 1, 0},
                    KeyCase{{SDL_SCANCODE_RIGHT}, 1, 0}, KeyCase{{SDL_SCANCODE_DOWN}, 0, -1},
                    // Two keys at once never make the stick longer than 1.
                    KeyCase{{SDL_SCANCODE_W, SDL_SCANCODE_D}, kDiagonal, kDiagonal},
                    KeyCase{{SDL_SCANCODE_LEFT, SDL_SCANCODE_DOWN}, -kDiagonal, -kDiagonal},
                    KeyCase{{SDL_SCANCODE_W, SDL_SCANCODE_S}, 0, 0}));

// D stays down while the stick is hidden, so the 0 comes from hiding it and not from a released
// key.
TEST(JoystickTest, KeysLetGoAndHiddenSticksIgnoreThem) {
    JoystickWorld world;
    world.input().HandleEvent(Key(SDL_SCANCODE_D, true));
    EXPECT_FLOAT_EQ(world.stick->Horizontal(), 1.0f);
    world.stick->Object().SetActive(false);
    EXPECT_FLOAT_EQ(world.stick->Horizontal(), 0.0f);
    world.stick->Object().SetActive(true);
    world.input().HandleEvent(Key(SDL_SCANCODE_D, false));
    EXPECT_FLOAT_EQ(world.stick->Horizontal(), 0.0f);
}

// The pad's radius is 100 pixels and its centre (140, 620), so a pointer at (x, y) gives ((x -
// 140) / 100, (620 - y) / 100). Screen y grows downwards, hence the turned sign. The drag goes on
// outside the pad: y = 320 gives 3, which is cut to 1.
TEST(JoystickTest, DragFromThePadAndLetGo) {
    JoystickWorld world;
    world.input().HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 140, 620));  // the centre
    world.Route();
    EXPECT_TRUE(world.stick->IsDragged());
    EXPECT_FLOAT_EQ(world.stick->Horizontal(), 0.0f);
    world.input().HandleEvent(Mouse(SDL_MOUSEMOTION, 190, 620));  // half the radius right
    world.Route();
    EXPECT_NEAR(world.stick->Horizontal(), 0.5f, 1e-5f);
    EXPECT_NEAR(world.stick->Vertical(), 0.0f, 1e-5f);
    world.input().HandleEvent(Mouse(SDL_MOUSEMOTION, 140, 320));  // far above: clamped to 1
    world.Route();
    EXPECT_NEAR(world.stick->Vertical(), 1.0f, 1e-5f);
    world.input().HandleEvent(Mouse(SDL_MOUSEBUTTONUP, 140, 320));
    world.Route();
    EXPECT_FALSE(world.stick->IsDragged());
    EXPECT_EQ(world.stick->Value(), glm::vec2(0.0f));

    // A press that starts off the pad does not grab it.
    world.input().HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 600, 300));
    // Both events arrive in the same frame. The press must be judged by where it began, not by the
    // pointer's last position, which is the pad's centre.
    world.input().HandleEvent(Mouse(SDL_MOUSEMOTION, 140, 620));
    world.Route();
    EXPECT_FALSE(world.stick->IsDragged());
}

TEST(JoystickTest, GamepadStickDrivesIt) {
    JoystickWorld world;
    SDL_Event axis{};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    // The far left of a signed 16-bit axis: -32767 / 32767 = -1.
    axis.caxis.value = -32767;
    world.input().HandleEvent(axis);
    EXPECT_NEAR(world.stick->Horizontal(), -1.0f, 1e-5f);
}

TEST(JoystickTest, DeadZoneSnappingAndAxes) {
    JoystickWorld world;
    world.input().HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 150, 615));  // (0.1, 0.05)
    world.Route();
    // Changed after Route and still effective, because the settings apply when the value is read.
    // Both parts, and their length of about 0.11, lie below 0.2.
    world.stick->deadZone = 0.2f;
    EXPECT_EQ(world.stick->Value(), glm::vec2(0.0f));
    world.input().HandleEvent(Mouse(SDL_MOUSEMOTION, 200, 610));  // (0.6, 0.1): mostly right
    world.Route();
    // Snapping turns 0.6 into a full 1 and drops the small 0.1.
    world.stick->snapHorizontal = true;
    world.stick->snapVertical = true;
    EXPECT_EQ(world.stick->Value(), glm::vec2(1.0f, 0.0f));
    world.stick->snapHorizontal = false;
    world.stick->snapVertical = false;
    // Without snapping and dead zone the dragged (0.6, 0.1) shows again, and VerticalOnly then
    // removes just the 0.6.
    world.stick->deadZone = 0.0f;
    world.stick->axes = Joystick::Axes::VerticalOnly;
    EXPECT_FLOAT_EQ(world.stick->Horizontal(), 0.0f);
    EXPECT_NEAR(world.stick->Vertical(), 0.1f, 1e-5f);
}

TEST(JoystickTest, AnInjectedValueHoldsTheStickAlsoWhenHidden) {
    JoystickWorld world;
    world.stick->Inject(glm::vec2(0.3f, -0.4f));
    EXPECT_NEAR(world.stick->Horizontal(), 0.3f, 1e-5f);
    EXPECT_NEAR(world.stick->Vertical(), -0.4f, 1e-5f);
    world.stick->Object().SetActive(false);
    EXPECT_NEAR(world.stick->Vertical(), -0.4f, 1e-5f);
    world.stick->Object().SetActive(true);
    // Added to the keys, and never longer than 1 together.
    world.input().HandleEvent(Key(SDL_SCANCODE_D, true));
    // The sum is (1.3, -0.4), about 1.36 long, and is shortened to 1.
    EXPECT_NEAR(glm::length(world.stick->Value()), 1.0f, 1e-5f);
    world.input().HandleEvent(Key(SDL_SCANCODE_D, false));
    // An injected value stays until another replaces it, so injecting zero is how to let go.
    world.stick->Inject(glm::vec2(0.0f));
    EXPECT_EQ(world.stick->Value(), glm::vec2(0.0f));
}

}  // namespace
}  // namespace arena
