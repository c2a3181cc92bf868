/*
 * Draws a push button through ImGui and reports clicks on it. ImGui supplies only an invisible hit
 * area and its state; the face and caption are painted by hand over the same rectangle. A click
 * noticed at the start of Draw is passed to Click at the end, once the painting is done.
 */
#include "platform/ui/button.h"

#include <algorithm>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include "platform/ui/ui_context.h"
#include "platform/ui/ui_text.h"

namespace arena {

void Button::Click() {
    if (interactable) onClick.Invoke();
}

void Button::Draw(UiContext& ui) {
    const GuiRect area = ScreenRect();
    ImGui::SetCursorScreenPos(ImVec2(area.x, area.y));
    // ImGui does not accept a zero-sized invisible button, so each side is at least one pixel.
    const bool clicked = ImGui::InvisibleButton("##button", ImVec2(std::max(area.width, 1.0f), std::max(area.height, 1.0f)));
    const bool held = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered();

    glm::vec4 face = color;
    if (!interactable) {
        // Pulls each channel towards grey and fades it: 0.20 becomes 0.35 and 0.80 becomes 0.65.
        face = glm::vec4(glm::vec3(face) * 0.5f + 0.25f, face.a * 0.6f);
    } else if (held) {
        face = glm::vec4(glm::vec3(face) * 0.75f, face.a);
    } else if (hovered) {
        // The added 0.03 lightens even a black face, and the minimum stops bright channels at 1:
        // 0.80 becomes 0.95.
        face = glm::vec4(glm::min(glm::vec3(face) * 1.15f + 0.03f, glm::vec3(1.0f)), face.a);
    }
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImVec2 low(area.x, area.y);
    const ImVec2 high(area.x + area.width, area.y + area.height);
    if (image) {
        list.AddImage(ui.TextureId(image), low, high, ImVec2(0, 0), ImVec2(1, 1), UiText::Packed(face));
    } else {
        list.AddRectFilled(low, high, UiText::Packed(face), 8.0f * ui.GetCanvas().Scale());
    }
    const float pixels = fontSize * ui.GetCanvas().Scale();
    UiText::Draw(list, *ui.Fonts().Pick(pixels), pixels, area, TextAlign::Centre, textColor, caption);

    if (clicked) Click();
}

}  // namespace arena
