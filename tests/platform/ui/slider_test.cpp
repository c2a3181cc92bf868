/*
 * Presses and drags a windowless slider and checks the value and its notifications. The knob's
 * centre travels from half a knob inside one end of the track to half a knob inside the other,
 * here from x = 120 to 480, and that stretch maps onto minimum to maximum.
 */
#include "platform/ui/slider.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/ui/windowless_ui.h"

namespace arena {
namespace {

struct SliderCase {
    float pressX;  // on the canvas, along a track from 100 to 500 with a 40 high knob
    float expected;
};

TEST(SliderTest, PressingAlongTheTrackSetsTheValueAndTellsOfIt) {
    // The value is (x - 120) / 360: a press at 210 gives 90 / 360 = 0.25.
    for (const SliderCase& example : {SliderCase{120.0f, 0.0f}, SliderCase{300.0f, 0.5f}, SliderCase{480.0f, 1.0f},
                                      SliderCase{60.0f, 0.0f} /* beside the track: no press */,
                                      SliderCase{210.0f, 0.25f}}) {
        testing::WindowlessUi ui;
        Slider& slider = CreateWidget<Slider>(ui.engine(), "volume", CanvasRect::TopLeft({100, 100}, {400, 40}));
        std::vector<float> told;
        slider.onValueChanged.Subscribe([&](float value) { told.push_back(value); });
        ui.Frame();
        ui.Click({example.pressX, 120.0f});
        EXPECT_NEAR(slider.Value(), example.expected, 0.01f) << example.pressX;
        // A press that leaves the value at 0, where it started, must not notify.
        EXPECT_EQ(told.empty(), example.expected == 0.0f) << example.pressX;
        if (!told.empty()) {
            EXPECT_FLOAT_EQ(told.back(), slider.Value());
        }
    }
}

TEST(SliderTest, DraggingFollowsThePointerWithinTheRange) {
    testing::WindowlessUi ui;
    Slider& slider = CreateWidget<Slider>(ui.engine(), "scale", CanvasRect::TopLeft({100, 100}, {400, 40}));
    slider.minimum = 0.25f;
    slider.maximum = 1.0f;
    // Matches the press at x = 480, so the drag starts with the knob under the pointer.
    slider.SetValueWithoutNotify(1.0f);
    ui.MoveMouse({480.0f, 120.0f});
    ui.io().MouseDown[0] = true;
    ui.Frame();
    ui.MoveMouse({300.0f, 120.0f});
    // Halfway along: 0.25 + 0.5 * 0.75 = 0.625.
    EXPECT_NEAR(slider.Value(), 0.625f, 0.01f);
    ui.MoveMouse({20.0f, 130.0f});  // off the track's end: held at the minimum
    EXPECT_FLOAT_EQ(slider.Value(), 0.25f);
    ui.io().MouseDown[0] = false;
    ui.Frame();
    // Values set by code are held to the range too, so 7 becomes 1.
    slider.SetValue(7.0f);
    EXPECT_FLOAT_EQ(slider.Value(), 1.0f);
}

}  // namespace
}  // namespace arena
