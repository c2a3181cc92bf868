/*
 * Runs the demo from three sides: a routine begun in OnStart repeats the explosion, OnFrame walks
 * the figure and refreshes the status text, and OnGuiPass draws the name and bar at the figure's
 * place on screen. A press adds to m_Shots, which the next OnFrame shows. Each Ref is tested
 * before use, so an unset one only drops its own effect or method.
 */
#include "app/demo_director.h"

#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

#include "platform/core/engine.h"
#include "platform/core/text_table.h"
#include "platform/render/animator.h"
#include "platform/render/camera.h"
#include "platform/render/particle_system.h"
#include "platform/ui/gui_pass.h"
#include "platform/ui/joystick.h"
#include "platform/ui/label.h"

namespace arena {

void DemoDirector::OnStart() {
    StartRoutine(Explode());
}

Routine DemoDirector::Explode() {
    while (true) {
        // Waiting comes first, so this loop's first blast is 2.5 seconds after the start.
        co_await WaitSeconds{2.5f};
        if (explosion) explosion->Play();
    }
}

void DemoDirector::OnFrame() {
    if (!figure || !joystick) return;
    const glm::vec2 stick = joystick->Value();
    const bool walking = glm::length(stick) > 0.0f;
    if (animator) animator->SetBool("isRun", walking);
    if (walking) {
        Transform& body = figure->transform;
        // Stick y becomes world z and height stays unchanged. The length is kept, so a stick at
        // 0.5 walks at 0.5 * 3.0 = 1.5 units per second.
        const glm::vec3 direction(stick.x, 0.0f, stick.y);
        body.SetPosition(body.Position() + direction * walkSpeed * GetEngine().GetTime().deltaTime);
        body.LookAt(body.Position() + direction);
    }
    if (status) {
        char x[16];
        char y[16];
        std::snprintf(x, sizeof x, "%+.2f", stick.x);
        std::snprintf(y, sizeof y, "%+.2f", stick.y);
        status->text = TextTable::Of(GetEngine()).Format("demo.stick"_text, {x, y, std::to_string(m_Shots)});
    }
}

void DemoDirector::OnGuiPass() {
    if (!figure) return;
    Camera* camera = Camera::Main(GetEngine());
    if (camera == nullptr) return;
    GuiPass& gui = GuiPass::Of(GetEngine());
    const glm::vec3 point = camera->WorldToScreenPoint(figure->transform.Position());
    const float height = gui.ScreenHeight();
    // Subtracting from the height turns the upward screen y into the GUI's downward one: with
    // height 720 and point.y 300, the name's top is at 310.
    gui.Label(GuiRect{point.x - 60.0f, height - (point.y + 110.0f), 300.0f, 30.0f}, figureName,
              TextStyle{30.0f, glm::vec4(1.0f)});
    gui.SetColor(glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    gui.DrawTexture(GuiRect{point.x + kBarOffsetX - 1.0f, height - (point.y + kBarOffsetY) - 1.0f, 82.0f, 15.0f},
                    barFrame);
    gui.SetColor(glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    // Eight pixels per health: 7 gives 56, and 10 would fill the 82-wide frame inside its
    // one-pixel border.
    gui.DrawTexture(GuiRect{point.x + kBarOffsetX, height - (point.y + kBarOffsetY), static_cast<float>(health) * 8.0f,
                            13.0f},
                    barFill);
}

void DemoDirector::OnPointerDown(const PointerEventData& /*data*/) {
    ++m_Shots;
    if (animator) animator->Play("fire");
    if (muzzle && figure) {
        // Moved before Play, so the burst starts in front of where the figure now stands and
        // faces.
        muzzle->GetTransform().SetPosition(figure->transform.Position() + figure->transform.Forward() * 0.7f +
                                           glm::vec3(0.0f, 0.8f, 0.0f));
        muzzle->Play();
    }
}

void DemoDirector::OnPointerUp(const PointerEventData& /*data*/) {}

}  // namespace arena
