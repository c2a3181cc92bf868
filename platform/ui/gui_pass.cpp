/*
 * Records the labels and textures that components ask for during a frame, in call order. Of begins
 * a fresh record on the first request in each frame, and later requests in that frame add to it.
 * Each command copies the layer in force at the time, so later changes affect only later calls.
 */
#include "platform/ui/gui_pass.h"

#include "platform/core/engine.h"
#include "platform/render/screen.h"
#include "platform/render/texture.h"

namespace arena {

GuiPass& GuiPass::Of(Engine& engine) {
    GuiPass& gui = engine.PerEngine<GuiPass>();
    const long long frame = engine.GetTime().frameCount;
    // The screen size is taken here once per frame; a change after that shows up in the next
    // frame's record.
    if (gui.m_Frame != frame) {
        const Screen& screen = Screen::Of(engine);
        gui.BeginFrame(static_cast<float>(screen.width), static_cast<float>(screen.height));
        gui.m_Frame = frame;
    }
    return gui;
}

void GuiPass::BeginFrame(float screenWidth, float screenHeight) {
    m_Commands.clear();
    m_Tint = glm::vec4(1.0f);
    m_Layer = Layer::Behind;
    m_ScreenWidth = screenWidth;
    m_ScreenHeight = screenHeight;
}

void GuiPass::Label(const GuiRect& rect, std::string_view text, const TextStyle& style) {
    Command command;
    command.kind = Command::Kind::Label;
    command.layer = m_Layer;
    command.rect = rect;
    // The view may point at text that is gone by the time the record is read, so the command keeps
    // its own copy.
    command.text = std::string(text);
    command.fontSize = style.fontSize;
    command.color = style.color;
    m_Commands.push_back(std::move(command));
}

void GuiPass::DrawTexture(const GuiRect& rect, std::shared_ptr<const Texture> texture) {
    Command command;
    command.kind = Command::Kind::Texture;
    command.layer = m_Layer;
    command.rect = rect;
    command.color = m_Tint;
    // The command shares ownership, which keeps the texture alive until the record is cleared.
    command.texture = std::move(texture);
    m_Commands.push_back(std::move(command));
}

}  // namespace arena
