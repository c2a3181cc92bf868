/*
 * Types into a windowless text field through ImGui's input queue and checks the text and its two
 * events. A click gives the field the keyboard, each frame with new text raises a change, and a
 * click elsewhere ends the edit. Text assigned by code raises no change.
 */
#include "platform/ui/text_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/ui/windowless_ui.h"

namespace arena {
namespace {

TEST(TextFieldTest, TypedTextLandsInTheFieldAndEndsWhenItLetsGo) {
    testing::WindowlessUi ui;
    TextField& field = ui.engine().CreateObject("address").AddComponent<TextField>();
    field.rect = CanvasRect::TopLeft({100, 100}, {300, 44});
    field.text = "10.";
    std::vector<std::string> edits;
    std::vector<std::string> ends;
    field.onValueChanged.Subscribe([&](const std::string& text) { edits.push_back(text); });
    field.onEndEdit.Subscribe([&](const std::string& text) { ends.push_back(text); });

    // Right of the short "10.", so the typed characters follow it.
    ui.Click({250, 122});
    EXPECT_TRUE(ui.ui->WantsTextInput());
    for (const char* typed : {"0", ".", "0", ".", "7"}) {
        ui.io().AddInputCharactersUTF8(typed);
        // One frame for each character gives five separate edits.
        ui.Frame();
    }
    EXPECT_EQ(field.text, "10.0.0.7");
    ASSERT_EQ(edits.size(), 5u);
    EXPECT_EQ(edits.back(), "10.0.0.7");
    EXPECT_TRUE(ends.empty());

    ui.Click({900, 600});  // elsewhere: the field lets go
    EXPECT_EQ(ends, std::vector<std::string>{"10.0.0.7"});
    ui.Frame();  // ImGui reports the keyboard free from the frame after
    EXPECT_FALSE(ui.ui->WantsTextInput());
}

TEST(TextFieldTest, TextSetByCodeShowsAndRaisesNothing) {
    testing::WindowlessUi ui;
    TextField& field = ui.engine().CreateObject("address").AddComponent<TextField>();
    int edits = 0;
    field.onValueChanged.Subscribe([&](const std::string&) { ++edits; });
    field.text = "127.0.0.1";
    ui.Frame();
    EXPECT_EQ(field.text, "127.0.0.1");
    // Drawing the field must not take the assigned text for typing.
    EXPECT_EQ(edits, 0);
}

}  // namespace
}  // namespace arena
