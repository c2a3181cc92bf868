#pragma once

#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/ui/widget.h"

namespace arena {

// A list of option texts of which one is selected; the closed list shows a caption.
// Choosing an option selects it, puts its text in the caption and then runs onValueChanged
// with its index. The caption can also be set on its own, without changing the selection.
class DropDown : public Widget {
public:
    std::string captionText;
    float fontSize = 28.0f;  // reference pixels

    Event<int> onValueChanged;

    const std::vector<std::string>& Options() const { return m_Options; }
    // Removes every option; the selection goes back to 0 and the caption is emptied.
    void ClearOptions();
    void AddOption(std::string option);
    void AddOptions(const std::vector<std::string>& options);

    int Value() const { return m_Value; }
    // As if the user chose this option: no change and no notification when it already is
    // the selected one; an index outside the options is ignored.
    void Select(int index);
    // Selects without notifying; the caption follows.
    void SetValueWithoutNotify(int index);
    // Puts the selected option's text in the caption (empty when there is none).
    void RefreshShownValue();

protected:
    void Draw(UiContext& ui) override;

private:
    std::vector<std::string> m_Options;
    int m_Value = 0;
};

}  // namespace arena
