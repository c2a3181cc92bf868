#include "platform/ui/drop_down.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/ui/windowless_ui.h"

namespace arena {
namespace {

TEST(DropDownTest, OptionsCaptionAndSelection) {
    testing::ManualEngine world;
    DropDown& list = world.engine->CreateObject("servers").AddComponent<DropDown>();
    std::vector<int> changes;
    list.onValueChanged.Subscribe([&](int index) { changes.push_back(index); });

    list.AddOptions({"192.168.1.20", "192.168.1.21"});
    EXPECT_EQ(list.captionText, "192.168.1.20");
    list.Select(1);
    EXPECT_EQ(list.Value(), 1);
    EXPECT_EQ(list.captionText, "192.168.1.21");
    list.Select(1);  // already selected: nothing to tell
    list.Select(5);  // no such option
    EXPECT_EQ(changes, std::vector<int>{1});

    // The caption can show any text without touching the selection.
    list.captionText = "10.0.0.1";
    EXPECT_EQ(list.Value(), 1);

    list.ClearOptions();
    EXPECT_TRUE(list.Options().empty());
    EXPECT_EQ(list.Value(), 0);
    EXPECT_EQ(list.captionText, "");
    list.AddOption("10.0.0.2");
    EXPECT_EQ(list.captionText, "10.0.0.2");
    EXPECT_EQ(changes, std::vector<int>{1});
}

TEST(DropDownTest, ChoosingFromTheOpenListPutsTheTextInTheCaptionBeforeTheHandlerRuns) {
    testing::WindowlessUi ui;
    DropDown& list = ui.engine().CreateObject("servers").AddComponent<DropDown>();
    list.rect = CanvasRect::TopLeft({100, 100}, {300, 40});
    list.AddOptions({"192.168.1.20", "192.168.1.21", "192.168.1.22"});
    std::string captionSeen;
    list.onValueChanged.Subscribe([&](int) { captionSeen = list.captionText; });

    // Open the list, then press a little further down each time until an option other than
    // the selected first one is hit (a press beside the list just closes it).
    bool chosen = false;
    for (float y = 150.0f; y < 320.0f && !chosen; y += 6.0f) {
        ui.Click({250, 120});
        ui.Click({250, y});
        chosen = list.Value() != 0;
    }
    ASSERT_TRUE(chosen);
    EXPECT_EQ(captionSeen, list.Options()[static_cast<std::size_t>(list.Value())]);
    EXPECT_EQ(list.captionText, captionSeen);
}

}  // namespace
}  // namespace arena
