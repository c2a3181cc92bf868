#pragma once

#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/ui/pointer_handler.h"

namespace arena {

class Animator;
class Joystick;
class Label;
class ParticleSystem;
class SceneObject;
class Texture;
class TouchButton;

// Makes the demo scene lively: the joystick walks the figure, the fire button makes it recoil
// and bursts particles, every few seconds an explosion goes off, and a name with a red bar
// floats above the figure through the GUI pass.
class DemoDirector : public Component, public PointerHandler {
public:
    Ref<SceneObject> figure;
    Ref<Animator> animator;
    Ref<Joystick> joystick;
    Ref<ParticleSystem> muzzle;
    Ref<ParticleSystem> explosion;
    Ref<Label> status;
    std::shared_ptr<const Texture> barFrame;
    std::shared_ptr<const Texture> barFill;
    std::string figureName = "Player 1";
    int health = 7;
    float walkSpeed = 3.0f;

    // The rectangles of the bar, for whoever checks the picture.
    static constexpr float kBarOffsetX = -40.0f;
    static constexpr float kBarOffsetY = 70.0f;

    void OnStart() override;
    void OnFrame() override;
    void OnGuiPass() override;
    // The fire button sits on this object.
    void OnPointerDown(const PointerEventData& data) override;
    void OnPointerUp(const PointerEventData& data) override;

private:
    Routine Explode();
    int m_Shots = 0;
};

}  // namespace arena
