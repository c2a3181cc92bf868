#include "platform/ui/label.h"

#include "platform/ui/ui_context.h"

namespace arena {

void Label::Draw(UiContext& ui) {
    const float pixels = fontSize * ui.GetCanvas().Scale();
    UiText::Draw(*ImGui::GetWindowDrawList(), *ui.Fonts().Pick(pixels), pixels, ScreenRect(), align, color, text);
}

}  // namespace arena
