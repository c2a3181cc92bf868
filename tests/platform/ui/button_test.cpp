/*
 * Clicks a windowless button and counts its handler calls: a click inside the rectangle counts
 * once, while clicks beside it, on a hidden object or with interactable off leave the count at 1.
 */
#include "platform/ui/button.h"

#include <gtest/gtest.h>

#include "tests/platform/ui/windowless_ui.h"

namespace arena {
namespace {

TEST(ButtonTest, AClickOverItRunsTheHandlerOnce) {
    testing::WindowlessUi ui;
    Button& button = ui.engine().CreateObject("host").AddComponent<Button>();
    button.rect = CanvasRect::TopLeft({100, 100}, {200, 50});
    int clicks = 0;
    button.onClick.Subscribe([&] { ++clicks; });

    ui.Click({150, 120});
    EXPECT_EQ(clicks, 1);
    ui.Click({350, 120});  // beside it
    EXPECT_EQ(clicks, 1);

    button.Object().SetActive(false);  // hidden buttons take no clicks
    ui.Click({150, 120});
    EXPECT_EQ(clicks, 1);
    // Shown again first, so that interactable alone can be what stops the last click.
    button.Object().SetActive(true);
    button.interactable = false;
    ui.Click({150, 120});
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace arena
